// Reverse geocoding shared by getgeo.html and the map pages: bdGEO/bdGEO_En
// ask the geocoding address of the settings and hand the answer to the
// program's native "getgeo" with the identities they were given, unchanged.
(function () {
  "use strict";
  function setting(name) {
    var q = new URLSearchParams(window.location.search);
    if (q.has(name)) return q.get(name);
    var s = window.NorvaneMapSettings || {};
    return s[name] || "";
  }
  var trad = false;
  function integer(v) {
    var n = Number(v);
    return Number.isFinite(n) ? Math.trunc(n) : 0;
  }
  function answer(text, requester, row, request, byLine) {
    if (typeof window.getgeo === "function")
      window.getgeo(String(text), String(requester), String(row), String(request), String(byLine));
  }
  function ask(lang, lon, lat, requester, row, request, byLine) {
    requester = integer(requester); row = integer(row); request = integer(request); byLine = integer(byLine) ? 1 : 0;
    lon = Number(lon); lat = Number(lat);
    var base = setting("geocoder");
    if (!base || !Number.isFinite(lon) || !Number.isFinite(lat)) {
      answer("", requester, row, request, byLine);
      return;
    }
    var url = base + (base.indexOf("?") < 0 ? "?" : "&") + "lat=" + encodeURIComponent(lat) +
              "&lon=" + encodeURIComponent(lon) + "&lang=" + encodeURIComponent(lang);
    fetch(url).then(function (r) { return r.ok ? r.json() : { address: "" }; })
      .then(function (j) { answer(j && typeof j.address === "string" ? j.address : "", requester, row, request, byLine); },
            function () { answer("", requester, row, request, byLine); });
  }
  window.setTrad = function (on) { trad = String(on) === "true"; };
  window.bdGEO = function (lon, lat, requester, row, request, byLine, last) {
    ask(trad ? "zh_tw" : "zh_cn", lon, lat, requester, row, request, byLine);
  };
  window.bdGEO_En = function (lon, lat, requester, row, request, byLine, last) {
    ask("en", lon, lat, requester, row, request, byLine);
  };
  window.NorvaneGeo = { setting: setting, trad: function () { return trad; } };
})();
