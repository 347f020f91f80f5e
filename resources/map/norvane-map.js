// Common code of the map pages: the functions the program calls (markers,
// tracks, fences, drawing, language, coordinate switch) and the native
// functions it binds (notifyinited, clickCar, InsertRegionData2). Each page
// sets NorvanePage = { lang, datum } before loading this file.
(function () {
  "use strict";
  var page = window.NorvanePage || { lang: "zh_cn", datum: "gcj02" };
  var setting = window.NorvaneGeo.setting;

  // ---- coordinates -------------------------------------------------------
  // With the switch on (SetConvertCoorFlag(1)) the program hands WGS-84 and
  // the page moves points into its own datum; off, points are already there.
  var convert = false;
  var A = 6378245.0, EE = 0.00669342162296594323;
  function outOfChina(lat, lon) { return lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271; }
  function tLat(x, y) {
    var r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * Math.sqrt(Math.abs(x));
    r += (20.0 * Math.sin(6.0 * x * Math.PI) + 20.0 * Math.sin(2.0 * x * Math.PI)) * 2.0 / 3.0;
    r += (20.0 * Math.sin(y * Math.PI) + 40.0 * Math.sin(y / 3.0 * Math.PI)) * 2.0 / 3.0;
    r += (160.0 * Math.sin(y / 12.0 * Math.PI) + 320 * Math.sin(y * Math.PI / 30.0)) * 2.0 / 3.0;
    return r;
  }
  function tLon(x, y) {
    var r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * Math.sqrt(Math.abs(x));
    r += (20.0 * Math.sin(6.0 * x * Math.PI) + 20.0 * Math.sin(2.0 * x * Math.PI)) * 2.0 / 3.0;
    r += (20.0 * Math.sin(x * Math.PI) + 40.0 * Math.sin(x / 3.0 * Math.PI)) * 2.0 / 3.0;
    r += (150.0 * Math.sin(x / 12.0 * Math.PI) + 300.0 * Math.sin(x / 30.0 * Math.PI)) * 2.0 / 3.0;
    return r;
  }
  function wgsToGcj(lat, lon) {
    if (outOfChina(lat, lon)) return [lat, lon];
    var dLat = tLat(lon - 105.0, lat - 35.0), dLon = tLon(lon - 105.0, lat - 35.0);
    var rad = lat / 180.0 * Math.PI, m = Math.sin(rad);
    m = 1 - EE * m * m;
    var s = Math.sqrt(m);
    dLat = (dLat * 180.0) / ((A * (1 - EE)) / (m * s) * Math.PI);
    dLon = (dLon * 180.0) / (A / s * Math.cos(rad) * Math.PI);
    return [lat + dLat, lon + dLon];
  }
  function gcjToBd(lat, lon) {
    var xp = Math.PI * 3000.0 / 180.0;
    var z = Math.sqrt(lon * lon + lat * lat) + 0.00002 * Math.sin(lat * xp);
    var t = Math.atan2(lat, lon) + 0.000003 * Math.cos(lon * xp);
    return [z * Math.sin(t) + 0.006, z * Math.cos(t) + 0.0065];
  }
  function toMap(lat, lon) {
    if (!convert) return [lat, lon];
    var g = wgsToGcj(lat, lon);
    return page.datum === "bd09" ? gcjToBd(g[0], g[1]) : g;
  }
  function fromMap(lat, lon) {
    if (!convert) return [lat, lon];
    var t = toMap(lat, lon);
    return [2 * lat - t[0], 2 * lon - t[1]];
  }
  function num(v) { var n = Number(v); return Number.isFinite(n) ? n : NaN; }
  function point(lat, lon) {
    lat = num(lat); lon = num(lon);
    if (!Number.isFinite(lat) || !Number.isFinite(lon) || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
    var p = toMap(lat, lon);
    return L.latLng(p[0], p[1]);
  }
  function numbers(text) {
    var parts = String(text).split(",").map(function (s) { return num(s.trim()); });
    return parts.every(Number.isFinite) ? parts : null;
  }
  function fixed(v) { return (Math.round(v * 1e6) / 1e6).toString(); }

  // ---- map ---------------------------------------------------------------
  var map = L.map("map", { zoomControl: true, attributionControl: false }).setView([31.2304, 121.4737], 12);
  var tiles = null;
  function tileUrl() {
    var base = setting("tiles");
    if (!base) return "";
    return base.replace("{lang}", encodeURIComponent(page.lang));
  }
  function loadTiles() {
    if (tiles) { map.removeLayer(tiles); tiles = null; }
    var url = tileUrl();
    if (url) tiles = L.tileLayer(url, { maxZoom: 19 }).addTo(map);
  }
  loadTiles();

  var escapeDiv = document.createElement("div");
  function html(text) { escapeDiv.textContent = String(text); return escapeDiv.innerHTML; }

  // ---- vehicles ----------------------------------------------------------
  // A fleet of 100,000 cannot be 100,000 markers with labels (two elements
  // each, all laid out at every move): while few vehicles are in or near
  // the view they are markers with their names; with more, they are dots
  // drawn on one canvas, without names (unreadable there), and a click on
  // a dot finds its vehicle. Vehicles far off the view are drawn nowhere.
  var cars = new Map();   // name -> { name, at, ux, uy, info, marker, near }
  var carIcon = L.divIcon({ className: "norvane-car", iconSize: [14, 14] });
  var MARKER_LIMIT = 300;  // vehicles near the view shown as markers at most
  var crowd = false;       // more than that near the view: dots
  var nearCount = 0;
  var labels = {
    zh_cn: { time: "时间", speed: "速度", alarm: "报警", course: "方向" },
    zh_tw: { time: "時間", speed: "速度", alarm: "報警", course: "方向" },
    en: { time: "Time", speed: "Speed", alarm: "Alarm", course: "Course" }
  };
  function infoHtml(name, info) {
    var l = labels[page.lang] || labels.zh_cn;
    var s = "<b>" + html(name) + "</b><br>" + l.time + ": " + html(info.time) + "<br>" +
            l.speed + ": " + html(info.speed) + "<br>" + l.course + ": " + html(info.course);
    if (info.alarm) s += "<br>" + l.alarm + ": " + html(info.alarm);
    return s;
  }
  // A place on the map's plane at zoom 0 (spherical Mercator, as the map's
  // CRS projects, scale 1): [x, y].
  var MERCATOR_MAX = L.Projection.SphericalMercator.MAX_LATITUDE;
  function unitPoint(la, lo) {
    var d = Math.PI / 180, sin = Math.sin(Math.max(Math.min(MERCATOR_MAX, la), -MERCATOR_MAX) * d);
    return [lo * d / (2 * Math.PI) + 0.5, -Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI) + 0.5];
  }
  function reportClick(name) { if (typeof window.clickCar === "function") window.clickCar(name); }

  // The followed vehicle's information: one popup, kept at its vehicle.
  var popup = L.popup(), popupCar = null;
  function popupOpen(name) { return popupCar === name && map.hasLayer(popup); }
  // The page draws only what changed: a text already shown is not set again.
  function setPopupText(text) {
    if (popup.getContent() !== text) popup.setContent(text);
  }

  function nearBounds() { return map.getBounds().pad(0.5); }
  function placeMarker(car) {
    if (!car.marker) {
      var name = car.name;
      car.marker = L.marker(car.at, { icon: carIcon, title: name }).addTo(map);
      car.marker.bindTooltip(html(name), { permanent: true, direction: "right", className: "norvane-car-label" });
      car.marker.on("click", function () { reportClick(name); });
    } else if (!car.marker.getLatLng().equals(car.at)) {
      car.marker.setLatLng(car.at);
    }
  }
  function dropMarker(car) {
    if (car.marker) { map.removeLayer(car.marker); car.marker = null; }
  }
  // Every vehicle anew for the view: markers or dots.
  function showCars() {
    var near = nearBounds(), n = 0;
    cars.forEach(function (car) { car.near = !!car.at && near.contains(car.at); if (car.near) ++n; });
    nearCount = n;
    crowd = n > MARKER_LIMIT;
    cars.forEach(function (car) { if (car.near && !crowd) placeMarker(car); else dropMarker(car); });
    dots.draw();
  }
  // One vehicle that moved, the others as they are.
  function showCar(car) {
    var near = !!car.at && nearBounds().contains(car.at);
    if (near !== car.near) { nearCount += near ? 1 : -1; car.near = near; }
    if (!crowd && nearCount > MARKER_LIMIT) { showCars(); return; }
    if (crowd) { dots.draw(); return; }
    if (near) placeMarker(car);
    else dropMarker(car);
  }

  // The dots: one canvas the size of the map, drawn again after moves (at
  // most once a frame) and after the view changed. A dot on a place
  // already drawn is not drawn again.
  var DOT = 4;
  var Dots = L.Layer.extend({
    onAdd: function () {
      this._canvas = L.DomUtil.create("canvas", "norvane-dots leaflet-zoom-hide");
      this._canvas.style.pointerEvents = "none";
      map.getPane("norvaneDots").appendChild(this._canvas);
      this._shown = false;
      this._frame = 0;
      this._at = null;
      this.drawn = 0;
    },
    draw: function () {
      if (!crowd && !this._shown) return;
      var self = this;
      if (!this._frame) this._frame = L.Util.requestAnimFrame(function () { self._frame = 0; self._paint(); });
    },
    _paint: function () {
      var canvas = this._canvas, ctx = canvas.getContext("2d"), size = map.getSize();
      var ratio = window.devicePixelRatio || 1, w = size.x, h = size.y;
      if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
        canvas.width = Math.round(w * ratio);
        canvas.height = Math.round(h * ratio);
        canvas.style.width = w + "px";
        canvas.style.height = h + "px";
      }
      var topLeft = map.containerPointToLayerPoint([0, 0]);
      if (!this._at || !this._at.equals(topLeft)) { L.DomUtil.setPosition(canvas, topLeft); this._at = topLeft; }
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, w, h);
      this._shown = crowd;
      this.drawn = 0;
      if (!crowd) return;
      var scale = map.options.crs.scale(map.getZoom()), origin = map.getPixelOrigin();
      var ox = origin.x + topLeft.x, oy = origin.y + topLeft.y, cell = 3;
      var cols = Math.ceil(w / cell) + 1, taken = new Uint8Array(cols * (Math.ceil(h / cell) + 1)), drawn = 0;
      var sprite = this._sprite(ratio), half = sprite.width / ratio / 2, side = sprite.width / ratio;
      cars.forEach(function (car) {
        if (!car.near) return;
        var x = car.ux * scale - ox, y = car.uy * scale - oy;
        if (x < -half || y < -half || x > w + half || y > h + half) return;
        var k = Math.floor(Math.max(x, 0) / cell) + cols * Math.floor(Math.max(y, 0) / cell);
        if (taken[k]) return;
        taken[k] = 1;
        ctx.drawImage(sprite, Math.round(x - half), Math.round(y - half), side, side);
        ++drawn;
      });
      this.drawn = drawn;
    },
    // One dot drawn once (a path of thousands of circles costs ten times
    // as much to fill and stroke as copying it).
    _sprite: function (ratio) {
      if (this._dot && this._dotRatio === ratio) return this._dot;
      var side = 2 * DOT + 4, dot = document.createElement("canvas"), c = dot.getContext("2d");
      dot.width = dot.height = Math.ceil(side * ratio);
      c.scale(ratio, ratio);
      c.arc(side / 2, side / 2, DOT, 0, 2 * Math.PI);
      c.fillStyle = "#1565c0";
      c.fill();
      c.lineWidth = 1.5;
      c.strokeStyle = "#fff";
      c.stroke();
      this._dot = dot;
      this._dotRatio = ratio;
      return dot;
    },
    // The vehicle of the dot at a point of the map's container, if any.
    carAt: function (point) {
      if (!crowd) return null;
      var scale = map.options.crs.scale(map.getZoom()), origin = map.getPixelOrigin();
      var pane = map.containerPointToLayerPoint([0, 0]), best = null, bestD = (DOT + 3) * (DOT + 3);
      var ox = origin.x + pane.x, oy = origin.y + pane.y;
      cars.forEach(function (car) {
        if (!car.near) return;
        var dx = car.ux * scale - ox - point.x, dy = car.uy * scale - oy - point.y, d = dx * dx + dy * dy;
        if (d <= bestD) { bestD = d; best = car; }
      });
      return best;
    }
  });
  map.createPane("norvaneDots").style.zIndex = 550;
  var dots = new Dots().addTo(map);
  map.on("moveend resize", showCars);

  // One move; the caller shows it.
  function moveCar(name, lat, lon, course, time, speed, status, alarm, extra) {
    name = String(name);
    var info = { lat: String(lat), lon: String(lon), course: String(course), time: String(time),
                 speed: String(speed), status: String(status), alarm: String(alarm), extra: String(extra) };
    var car = cars.get(name);
    if (!car) { car = { name: name, at: null, ux: 0, uy: 0, info: info, marker: null, near: false }; cars.set(name, car); }
    car.info = info;
    var p = point(lat, lon);
    if (!p || (p.lat === 0 && p.lng === 0)) return car;   // no fix: keep the marker where it was
    if (!car.at || !car.at.equals(p)) {
      var u = unitPoint(p.lat, p.lng);
      car.at = p;
      car.ux = u[0];
      car.uy = u[1];
    }
    if (popupOpen(name)) {
      if (!popup.getLatLng().equals(p)) popup.setLatLng(p);
      setPopupText(infoHtml(name, info));
    }
    return car;
  }
  window.MoveCar = function (name, lat, lon, course, time, speed, status, alarm, extra) {
    showCar(moveCar(name, lat, lon, course, time, speed, status, alarm, extra));
  };
  // Many moves in one call, as the program packs them: each move's nine
  // texts joined by "|", the moves by "~"; "%", "|" and "~" inside a text
  // come as %25, %7C and %7E. A move that is not nine texts is left out.
  function unpack(text) {
    try { return decodeURIComponent(text); } catch (e) { return text; }
  }
  window.MoveCars = function (packed) {
    var moves = String(packed).split("~");
    for (var i = 0; i < moves.length; ++i) {
      var f = moves[i].split("|");
      if (f.length !== 9) continue;
      if (moves[i].indexOf("%") >= 0) f = f.map(unpack);
      try { moveCar(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]); } catch (e) {}
    }
    showCars();
  };
  map.on("click", function (e) {
    if (tool) return;
    var car = dots.carAt(e.containerPoint);
    if (car) reportClick(car.name);
  });
  window.ShowCarInfo = function (name) {
    var car = cars.get(String(name));
    if (!car || !car.at) return;
    var text = infoHtml(car.name, car.info), at = car.at;
    if (popupOpen(car.name)) {
      // Shown again after each move of a followed vehicle: the map moves
      // only to keep it well inside the view.
      setPopupText(text);
      if (!map.getBounds().pad(-0.2).contains(at)) map.panTo(at);
      return;
    }
    popupCar = car.name;
    popup.setLatLng(at).setContent(text).openOn(map);
    map.panTo(at);
  };
  window.SetConvertCoorFlag = function (n) { convert = Number(n) === 1; };
  window.setMapLanguage = function (lang) {
    lang = String(lang);
    if (!labels[lang] || lang === page.lang) return;
    page.lang = lang;
    loadTiles();
  };

  // ---- history track -----------------------------------------------------
  // Every point of the track, by the program's index: its place in the map's
  // datum (NaN for a point without one, which the line and the marker skip)
  // in typed arrays, the vehicle runs, and the texts of points added one by
  // one (a whole track's texts come with each marker move instead). A track
  // of 100,000 points is drawn on a canvas straight from the arrays,
  // simplified per zoom level: points closer than a pixel to the last drawn
  // one are merged into it; the marker still reaches every point.
  var track = emptyTrack();
  var trackLine = null, trackMarker = null, trackPainted = 0;
  var trackRenderer = L.canvas({ padding: 0.5 });
  function emptyTrack() {
    return { n: 0, lat: new Float64Array(64), lon: new Float64Array(64), runs: [], texts: new Map() };
  }
  function reserve(extra) {
    var need = track.n + extra;
    if (need <= track.lat.length) return;
    var cap = Math.max(need, 2 * track.lat.length);
    var lat = new Float64Array(cap), lon = new Float64Array(cap);
    lat.set(track.lat.subarray(0, track.n));
    lon.set(track.lon.subarray(0, track.n));
    track.lat = lat;
    track.lon = lon;
  }
  // Points from `from` on belong to `name`.
  function addRun(from, name) {
    var last = track.runs[track.runs.length - 1];
    if (!last || last.name !== name) track.runs.push({ from: from, name: name });
  }
  function vehicleOf(i) {
    for (var r = track.runs.length - 1; r >= 0; --r)
      if (track.runs[r].from <= i) return track.runs[r].name;
    return "";
  }
  window.CleanHistoryPath = function () {
    track = emptyTrack();
    trackPainted = 0;
    if (trackLine) { map.removeLayer(trackLine); trackLine = null; }
    if (trackMarker) { map.removeLayer(trackMarker); trackMarker = null; }
  };
  // One point: a point whose place is no number is not added.
  window.AddHistoryPath = function (name, lat, lon, course, time, speed) {
    var p = point(lat, lon);
    if (!p) return;
    reserve(1);
    addRun(track.n, String(name));
    track.texts.set(track.n, { course: String(course), time: String(time), speed: String(speed) });
    track.lat[track.n] = p.lat;
    track.lon[track.n] = p.lng;
    ++track.n;
  };
  window.AddHistoryPath_dashship = window.AddHistoryPath;

  // A whole track in one call (the program's TrackPathPacker): vehicle runs
  // [[name, count], ...] and base64 of little-endian 32-bit millionths of a
  // degree (latitude, longitude; -2^31 for none). A call whose parts
  // disagree on the number of points adds nothing.
  var NO_PLACE = -2147483648;
  var littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  function decodePositions(text) {
    var bytes;
    try { bytes = atob(String(text)); } catch (e) { return null; }
    if (bytes.length % 8) return null;
    var u8 = new Uint8Array(bytes.length);
    for (var i = 0; i < bytes.length; ++i) u8[i] = bytes.charCodeAt(i);
    if (littleEndian) return new Int32Array(u8.buffer);
    var view = new DataView(u8.buffer), out = new Int32Array(bytes.length / 4);
    for (var j = 0; j < out.length; ++j) out[j] = view.getInt32(4 * j, true);
    return out;
  }
  function runsOf(runs, n) {
    if (!Array.isArray(runs)) return null;
    var out = [], total = 0;
    for (var r = 0; r < runs.length; ++r) {
      var run = runs[r], count = Array.isArray(run) ? Number(run[1]) : NaN;
      if (!Number.isInteger(count) || count < 0 || total + count > n) return null;
      if (count) out.push({ at: total, name: String(run[0]) });
      total += count;
    }
    return total === n ? out : null;
  }
  window.AddHistoryPathPacked = function (runs, positions) {
    var at = decodePositions(positions);
    if (!at || !at.length) return;
    var n = at.length / 2, named = runsOf(runs, n);
    if (!named) return;
    reserve(n);
    var from = track.n;
    named.forEach(function (r) { addRun(from + r.at, r.name); });
    var lat = track.lat, lon = track.lon;
    for (var i = 0; i < n; ++i) {
      var la = at[2 * i], lo = at[2 * i + 1], k = from + i;
      if (la === NO_PLACE || Math.abs(la) > 90000000 || Math.abs(lo) > 180000000) {
        lat[k] = lon[k] = NaN;
      } else if (convert) {
        var p = toMap(la / 1e6, lo / 1e6);
        lat[k] = p[0];
        lon[k] = p[1];
      } else {
        lat[k] = la / 1e6;
        lon[k] = lo / 1e6;
      }
    }
    track.n = from + n;
  };

  // The track's line on the canvas renderer. Points are projected once to
  // the map's plane at zoom 0; at each zoom the points closer than a pixel
  // to the last kept one are merged (kept per zoom), and a redraw strokes
  // only the segments that reach the canvas.
  var TrackLine = L.Path.extend({
    options: { interactive: false },
    initialize: function (from, options) {
      L.setOptions(this, options);
      var n = from.n, xs = new Float64Array(n), ys = new Float64Array(n), m = 0;
      var minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
      var crs = L.CRS.EPSG3857, R = L.Projection.SphericalMercator.R, d = Math.PI / 180;
      var maxLatitude = L.Projection.SphericalMercator.MAX_LATITUDE, k = 0.5 / (Math.PI * R);
      for (var i = 0; i < n; ++i) {
        var la = from.lat[i], lo = from.lon[i];
        if (isNaN(la)) continue;
        if (la < minLat) minLat = la;
        if (la > maxLat) maxLat = la;
        if (lo < minLon) minLon = lo;
        if (lo > maxLon) maxLon = lo;
        // Spherical Mercator, as the map's CRS projects (scale 1).
        var sin = Math.sin(Math.max(Math.min(maxLatitude, la), -maxLatitude) * d);
        xs[m] = k * R * lo * d + 0.5;
        ys[m] = -k * R * Math.log((1 + sin) / (1 - sin)) / 2 + 0.5;
        ++m;
      }
      this._crs = crs;
      this._ux = xs.subarray(0, m);
      this._uy = ys.subarray(0, m);
      this.drawable = m;
      this._bounds = m ? L.latLngBounds([minLat, minLon], [maxLat, maxLon]) : null;
      this._kept = {};
      this.shown = 0;
    },
    getBounds: function () { return this._bounds; },
    // Indexes of the points kept at `scale` pixels per unit: those closer
    // than a pixel to the last kept one go, then those within a pixel of
    // the line through their neighbours (Douglas-Peucker), as a polyline
    // with smoothFactor 1 does.
    _keptAt: function (zoom, scale) {
      if (this._kept[zoom]) return this._kept[zoom];
      var ux = this._ux, uy = this._uy, n = ux.length, near = new Int32Array(n), m = 0;
      var lx = NaN, ly = NaN, i;
      for (i = 0; i < n; ++i) {
        var dx = (ux[i] - lx) * scale, dy = (uy[i] - ly) * scale;
        // The last point always ends the line.
        if (!(dx * dx + dy * dy < 1) || i === n - 1) { near[m++] = i; lx = ux[i]; ly = uy[i]; }
      }
      var marks = new Uint8Array(m), stack = [0, m - 1], sqTolerance = 1 / (scale * scale);
      marks[0] = marks[m - 1] = 1;
      while (stack.length) {
        var last = stack.pop(), first = stack.pop(), far = 0, farthest = -1;
        var ax = ux[near[first]], ay = uy[near[first]], bx = ux[near[last]], by = uy[near[last]];
        var sx = bx - ax, sy = by - ay, sq = sx * sx + sy * sy;
        for (i = first + 1; i < last; ++i) {
          var px = ux[near[i]], py = uy[near[i]], t = sq ? ((px - ax) * sx + (py - ay) * sy) / sq : 0;
          if (t > 1) t = 1;
          else if (t < 0) t = 0;
          var ex = px - (ax + t * sx), ey = py - (ay + t * sy), d = ex * ex + ey * ey;
          if (d > far) { far = d; farthest = i; }
        }
        if (far > sqTolerance) {
          marks[farthest] = 1;
          stack.push(first, farthest, farthest, last);
        }
      }
      var keep = new Int32Array(m), k = 0;
      for (i = 0; i < m; ++i) if (marks[i]) keep[k++] = near[i];
      return (this._kept[zoom] = keep.subarray(0, k));
    },
    _project: function () {
      var map = this._map, zoom = map.getZoom(), scale = this._crs.scale(zoom), origin = map.getPixelOrigin();
      var keep = this._keptAt(zoom, scale), n = keep.length;
      var xs = new Float64Array(n), ys = new Float64Array(n);
      for (var i = 0; i < n; ++i) {
        xs[i] = this._ux[keep[i]] * scale - origin.x;
        ys[i] = this._uy[keep[i]] * scale - origin.y;
      }
      this._xs = xs;
      this._ys = ys;
      this._pxBounds = null;
      if (this._bounds) {
        var w = this._clickTolerance(), a = map.latLngToLayerPoint(this._bounds.getNorthWest()),
            b = map.latLngToLayerPoint(this._bounds.getSouthEast());
        this._pxBounds = L.bounds([a.x - w, a.y - w], [b.x + w, b.y + w]);
      }
    },
    _update: function () {
      if (this._map) this._updatePath();
    },
    _updatePath: function () {
      var r = this._renderer;
      if (!r._drawing || !this._xs) return;
      var ctx = r._ctx, pad = this.options.weight + 1, b = r._bounds;
      var minX = b.min.x - pad, maxX = b.max.x + pad, minY = b.min.y - pad, maxY = b.max.y + pad;
      var xs = this._xs, ys = this._ys, shown = 0, pen = false;
      ctx.beginPath();
      for (var i = 1; i < xs.length; ++i) {
        var ax = xs[i - 1], ay = ys[i - 1], bx = xs[i], by = ys[i];
        // A segment whose box misses the canvas is skipped; the next one
        // that reaches it starts anew.
        if ((ax < minX && bx < minX) || (ax > maxX && bx > maxX) || (ay < minY && by < minY) ||
            (ay > maxY && by > maxY)) {
          pen = false;
          continue;
        }
        if (!pen) { ctx.moveTo(ax, ay); ++shown; pen = true; }
        ctx.lineTo(bx, by);
        ++shown;
      }
      this.shown = shown;
      if (shown) r._fillStroke(ctx, this);
    },
    _containsPoint: function () { return false; }
  });

  window.DrawHistoryPath = function () {
    if (trackLine) map.removeLayer(trackLine);
    trackLine = new TrackLine(track, { color: "#d32f2f", weight: 3, renderer: trackRenderer });
    // The view first: the line is projected and simplified once, at the zoom it is shown at.
    if (trackLine.drawable) map.fitBounds(trackLine.getBounds(), { maxZoom: 16, animate: false });
    trackLine.addTo(map);
    // The canvas draws in the next frame; a frame later it is on screen.
    var line = trackLine, count = trackLine.drawable;
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { if (line === trackLine) trackPainted = count; });
    });
  };
  window.DrawHistoryPath_dashship = window.DrawHistoryPath;
  // Moves the marker to point i; the program hands the texts of its popup
  // with the move (course, time, speed), else those it added with the point.
  window.ShowHistoryPoint = function (i, course, time, speed) {
    i = Number(i);
    if (!Number.isInteger(i) || i < 0 || i >= track.n || isNaN(track.lat[i])) return;
    var at = L.latLng(track.lat[i], track.lon[i]), name = vehicleOf(i);
    var info = arguments.length >= 4 ? { course: String(course), time: String(time), speed: String(speed) }
                                     : track.texts.get(i) || { course: "", time: "", speed: "" };
    if (!trackMarker) trackMarker = L.marker(at, { icon: carIcon, title: name }).addTo(map);
    else trackMarker.setLatLng(at);
    trackMarker.bindPopup(infoHtml(name, info));
    if (!map.getBounds().contains(at)) map.panTo(at);
  };
  window.ShowHistoryPoint_dashship = window.ShowHistoryPoint;
  window.initialize = function (a, b, zoom, lang) {
    window.CleanHistoryPath();
    zoom = Number(zoom);
    if (Number.isInteger(zoom) && zoom > 0) map.setZoom(Math.min(zoom, 19), { animate: false });
  };

  // ---- fences and drawing ------------------------------------------------
  var overlays = L.featureGroup().addTo(map);
  var tool = null;   // { kind: "circle"|"rectangle"|"distance", ... }
  function endTool() {
    if (tool && tool.temp) overlays.removeLayer(tool.temp);
    tool = null;
    map.dragging.enable();
  }
  window.deleteAllOverlays = function () { overlays.clearLayers(); endTool(); };
  window.showCircle = function (text) {
    var n = numbers(text);
    if (!n || n.length !== 3 || !(n[2] > 0)) return;
    var p = point(n[1], n[0]);
    if (!p) return;
    L.circle(p, { radius: n[2], color: "#1565c0" }).addTo(overlays);
    map.fitBounds(overlays.getBounds(), { maxZoom: 16, animate: false });
  };
  // Eight numbers make the rectangle's corners; any other even count a polygon.
  window.FillRegion = function (text) {
    var n = numbers(text);
    if (!n || n.length < 6 || n.length % 2) return;
    var pts = [];
    for (var i = 0; i < n.length; i += 2) {
      var p = point(n[i + 1], n[i]);
      if (!p) return;
      pts.push(p);
    }
    L.polygon(pts, { color: "#1565c0" }).addTo(overlays);
    map.fitBounds(overlays.getBounds(), { maxZoom: 16, animate: false });
  };
  function report(text) { if (typeof window.InsertRegionData2 === "function") window.InsertRegionData2(text); }
  function startTool(kind) { endTool(); tool = { kind: kind, start: null, temp: null, points: [] }; map.dragging.disable(); }
  window.drawCircle = function () { startTool("circle"); };
  window.drawRectangle = function () { startTool("rectangle"); };
  window.getDistance = function () { startTool("distance"); };
  map.on("mousedown", function (e) {
    if (!tool || tool.kind === "distance") return;
    tool.start = e.latlng;
  });
  map.on("mousemove", function (e) {
    if (!tool || !tool.start) return;
    if (tool.temp) overlays.removeLayer(tool.temp);
    tool.temp = tool.kind === "circle"
      ? L.circle(tool.start, { radius: map.distance(tool.start, e.latlng) }).addTo(overlays)
      : L.rectangle(L.latLngBounds(tool.start, e.latlng)).addTo(overlays);
  });
  map.on("mouseup", function (e) {
    if (!tool || !tool.start) return;
    var s = tool.start, kind = tool.kind;
    endTool();
    var a = fromMap(s.lat, s.lng);
    if (kind === "circle") {
      var r = map.distance(s, e.latlng);
      if (!(r > 0)) return;
      L.circle(s, { radius: r, color: "#1565c0" }).addTo(overlays);
      report(fixed(a[1]) + "," + fixed(a[0]) + "," + Math.round(r));
    } else {
      var b = L.latLngBounds(s, e.latlng);
      if (b.getNorth() === b.getSouth() || b.getEast() === b.getWest()) return;
      L.rectangle(b, { color: "#1565c0" }).addTo(overlays);
      var c = [b.getNorthWest(), b.getNorthEast(), b.getSouthEast(), b.getSouthWest()].map(function (p) {
        var q = fromMap(p.lat, p.lng);
        return fixed(q[1]) + "," + fixed(q[0]);
      });
      report(c.join(","));
    }
  });
  map.on("click", function (e) {
    if (!tool || tool.kind !== "distance") return;
    tool.points.push(e.latlng);
    if (tool.temp) overlays.removeLayer(tool.temp);
    tool.temp = L.polyline(tool.points, { color: "#2e7d32" }).addTo(overlays);
    var d = 0;
    for (var i = 1; i < tool.points.length; ++i) d += map.distance(tool.points[i - 1], tool.points[i]);
    tool.distance = d;
    tool.temp.bindTooltip((d / 1000).toFixed(2) + " km", { permanent: true }).openTooltip(e.latlng);
  });
  map.on("dblclick", function () { if (tool && tool.kind === "distance") { tool.temp = null; endTool(); } });

  // ---- what tests and the program may query ------------------------------
  window.NorvaneMap = {
    map: map,
    state: function () {
      var c = {};
      cars.forEach(function (v, k) {
        var ll = v.at;
        c[k] = { lat: ll ? ll.lat : null, lon: ll ? ll.lng : null, info: v.info, popup: popupOpen(k),
                 marker: !!v.marker };
      });
      var shapes = [];
      overlays.eachLayer(function (l) {
        if (l instanceof L.Circle) shapes.push({ kind: "circle", lat: l.getLatLng().lat, lon: l.getLatLng().lng, radius: l.getRadius() });
        else if (l instanceof L.Polygon) shapes.push({ kind: "polygon", points: l.getLatLngs()[0].length });
        else if (l instanceof L.Polyline) shapes.push({ kind: "line", points: l.getLatLngs().length });
      });
      return JSON.stringify({
        lang: page.lang, datum: page.datum, convert: convert, cars: c, shapes: shapes,
        track: track.n, trackDrawn: trackLine ? trackLine.drawable : 0,
        // Points of the line the canvas drew last, after clipping and merging.
        trackPainted: trackPainted, trackShown: trackLine ? trackLine.shown : 0,
        trackMarker: trackMarker ? [trackMarker.getLatLng().lat, trackMarker.getLatLng().lng] : null,
        trackPopup: trackMarker && trackMarker.getPopup() ? String(trackMarker.getPopup().getContent()) : "",
        tool: tool ? tool.kind : "", distance: tool && tool.distance ? tool.distance : 0,
        zoom: map.getZoom(), tiles: tiles ? tiles._url : "",
        // Vehicles near the view, and the dots drawn last (0 while they are markers).
        carsNear: nearCount, dots: crowd ? dots.drawn : 0
      });
    },
    toMap: toMap
  };
  if (typeof window.notifyinited === "function") window.notifyinited("map");
})();
