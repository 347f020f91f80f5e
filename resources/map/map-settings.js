// Settings of the map pages. A query parameter of the page address with the
// same name overrides each of them (e.g. amapMap.html?tiles=...).
//   tiles:    tile address with {z}, {x}, {y} (and {s}); the simulated platform's
//             tiles by default; any XYZ tile server for real use; empty draws on a
//             plain background
//   geocoder: reverse-geocoding address; asked with ?lat=..&lon=..&lang=zh_cn|zh_tw|en
var NorvaneMapSettings = {
  tiles: "http://127.0.0.1:10105/tiles/{z}/{x}/{y}.png",
  geocoder: "http://127.0.0.1:10104/reverse"
};
