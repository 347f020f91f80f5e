// Settings of the map pages. A query parameter of the page address with the
// same name overrides each of them (e.g. amapMap.html?tiles=...).
//   tiles:    tile address with {z}, {x}, {y} (and {s}); empty draws on a plain background
//   geocoder: reverse-geocoding address; asked with ?lat=..&lon=..&lang=zh_cn|zh_tw|en
var NorvaneMapSettings = {
  tiles: "",
  geocoder: "http://127.0.0.1:10104/reverse"
};
