/*
 * Answers reverse-geocoding requests with addresses computed from fixed name tables and the route
 * points given at construction. Handle checks the method and path, takes the parameters out of the
 * query text and passes the parsed numbers to Address, whose result is escaped and wrapped in
 * JSON. Address looks for the nearest route point and turns its index and distance into a street
 * and a house number. Nothing changes routes_ after the constructor, so concurrent requests read
 * it without a lock.
 */
#include "geo/GeoService.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace sim {
namespace {

struct Names {
    const char* zhCn;
    const char* zhTw;
    const char* en;
};

const Names kStreets[] = {
    {"南京东路", "南京東路", "East Nanjing Road"},   {"西藏中路", "西藏中路", "Middle Xizang Road"},
    {"延安东路", "延安東路", "East Yan'an Road"},     {"淮海中路", "淮海中路", "Middle Huaihai Road"},
    {"四川北路", "四川北路", "North Sichuan Road"},   {"世纪大道", "世紀大道", "Century Avenue"},
    {"漕溪北路", "漕溪北路", "North Caoxi Road"},     {"中山北路", "中山北路", "North Zhongshan Road"},
    {"共和新路", "共和新路", "Gonghexin Road"},       {"杨树浦路", "楊樹浦路", "Yangshupu Road"},
    {"陆家嘴环路", "陸家嘴環路", "Lujiazui Ring Road"}, {"长宁路", "長寧路", "Changning Road"},
};

const Names kDistricts[] = {
    {"黄浦区", "黃浦區", "Huangpu District"}, {"静安区", "靜安區", "Jing'an District"},
    {"徐汇区", "徐匯區", "Xuhui District"},    {"虹口区", "虹口區", "Hongkou District"},
    {"浦东新区", "浦東新區", "Pudong New Area"}, {"普陀区", "普陀區", "Putuo District"},
};

// A language other than en and zh_tw, an empty one included, gets the simplified form, so a
// request without lang still has an address.
const char* Pick(const Names& n, std::string_view lang) {
    if (lang == "en") return n.en;
    if (lang == "zh_tw") return n.zhTw;
    return n.zhCn;
}

// Metres between two points (equirectangular; enough within a city).
double Metres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kR = 6371000.0, kRad = M_PI / 180.0;
    double x = (lon2 - lon1) * kRad * std::cos((lat1 + lat2) / 2 * kRad);
    double y = (lat2 - lat1) * kRad;
    return std::sqrt(x * x + y * y) * kR;
}

// Succeeds when strtod consumes the whole text: "31.2x" fails, and isfinite turns away "nan" and
// "inf", which strtod accepts. The copy gives strtod the terminating zero that a string_view may
// lack.
bool ParseNumber(std::string_view text, double& out) {
    if (text.empty() || text.size() > 32) return false;
    std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// Values come back as written, without percent-decoding. The first matching name wins, a pair
// without '=' is skipped, and a missing name looks the same as an empty value.
std::string Query(std::string_view target, std::string_view name) {
    auto q = target.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return {};
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    // With a signed char, UTF-8 bytes from 0x80 up would be negative, pass the test below 0x20 and
    // be escaped one by one.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

constexpr double kNearMetres = 3000.0;

}  // namespace

GeoService::GeoService(std::vector<Route> routes) : routes_(std::move(routes)) {}

bool GeoService::Start(const ServiceOptions& options) {
    // The handler captures this, so the object has to outlive the running server.
    return server_.Start(options.host, options.port, [this](const HttpRequest& r) { return Handle(r); });
}

void GeoService::Stop() { server_.Stop(); }

std::string GeoService::Address(double lat, double lon, std::string_view lang) const {
    // The comparisons are negated so that NaN, which fails both of them, is turned away too.
    if (!(std::fabs(lat) <= 90) || !(std::fabs(lon) <= 180)) return {};
    double best = std::numeric_limits<double>::max();
    size_t street = 0;
    for (const Route& r : routes_) {
        for (size_t i = 0; i < r.points.size(); ++i) {
            // Route points hold the longitude first while Metres takes the latitude first.
            double d = Metres(lat, lon, r.points[i].second, r.points[i].first);
            if (d < best) {
                best = d;
                // Point 3 of route 2 gives 17, and 17 % 12 picks entry 5, Century Avenue. On equal
                // distances the earlier point stays.
                street = static_cast<size_t>(r.id) * 7 + i;
            }
        }
    }
    // The district follows a 0.05 degree grid, so neighbours share it.
    long cell = std::lround(std::floor(lat / 0.05)) * 31 + std::lround(std::floor(lon / 0.05));
    // At 31.2304, 121.4737 the cell is 624 * 31 + 2429 = 21773, and 21773 % 6 = 5 is Putuo
    // District. Cells south or west of zero can be negative, hence labs before the index.
    const Names& district = kDistricts[static_cast<size_t>(std::labs(cell)) % std::size(kDistricts)];
    const bool en = lang == "en";
    std::string city = en ? "Shanghai" : "上海市";
    // With no route points best keeps its starting maximum, so an empty scenario ends here too.
    if (best > kNearMetres) {
        return en ? std::string(Pick(district, lang)) + ", " + city : city + Pick(district, lang);
    }
    const Names& road = kStreets[street % std::size(kStreets)];
    // Numbers are odd and rise by 2 every 25 metres: 60 m gives 1 + 2 * 2 = 5. The distance is at
    // most 3000 here, so the largest is 241.
    int number = 1 + 2 * static_cast<int>(best / 25.0);
    char num[16];
    std::snprintf(num, sizeof num, "%d", number);
    if (en) return std::string(num) + " " + Pick(road, lang) + ", " + Pick(district, lang) + ", " + city;
    return city + Pick(district, lang) + Pick(road, lang) + num + (lang == "zh_tw" ? "號" : "号");
}

HttpResponse GeoService::Handle(const HttpRequest& request) const {
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    std::string_view target = request.target;
    std::string_view path = target.substr(0, target.find('?'));
    if (request.method != "GET" || path != "/reverse") {
        response.status = 404;
        response.body = "{\"address\":\"\"}";
        return response;
    }
    double lat = 0, lon = 0;
    std::string lang = Query(target, "lang");
    if (!ParseNumber(Query(target, "lat"), lat) || !ParseNumber(Query(target, "lon"), lon)) {
        response.status = 400;
        response.body = "{\"address\":\"\"}";
        return response;
    }
    std::string address = Address(lat, lon, lang);
    if (address.empty()) response.status = 400;
    response.body = "{\"address\":" + JsonString(address) + "}";
    return response;
}

std::unique_ptr<Service> MakeGeoService(const Scenario& scenario) {
    return std::make_unique<GeoService>(scenario.routes);
}

}  // namespace sim
