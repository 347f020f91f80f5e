// Element names of the plain record types, in field order.
#pragma once

#include "quillet/ReplyRows.h"

namespace quillet {

// The member's own spelling becomes the element name, so renaming a member silently changes which
// element is read. The member must be a std::string, as Field takes no other type.
#define QF(Rec, f) Field<Rec>{#f, &Rec::f}

// The tables are arrays, not pointers, so that ReadRows and ScanTable can deduce their length; an
// entry can be added without touching a count. Elements are matched by name, so their order in a
// row doesn't matter.
inline constexpr Field<HistoryGPS_t> kHistoryGPS[] = {
    QF(HistoryGPS_t, autoid), QF(HistoryGPS_t, busid), QF(HistoryGPS_t, utc_position),
    QF(HistoryGPS_t, Status), QF(HistoryGPS_t, latitude), QF(HistoryGPS_t, n_s_indicator),
    QF(HistoryGPS_t, longitude), QF(HistoryGPS_t, e_w_indicator), QF(HistoryGPS_t, speed_over_ground),
    QF(HistoryGPS_t, course_over_ground), QF(HistoryGPS_t, date), QF(HistoryGPS_t, km),
    QF(HistoryGPS_t, addr)};

// Letter case is part of the match unless the caller passes ignoreCase: "BusID" here is "busid" in
// kHistoryGPS, and "Timestamp" is "timestamp" in kTemp.
inline constexpr Field<AlarmData_t> kAlarmData[] = {
    QF(AlarmData_t, autoid), QF(AlarmData_t, BusID), QF(AlarmData_t, ALARMTYPENAME),
    QF(AlarmData_t, id), QF(AlarmData_t, Timestamp), QF(AlarmData_t, StateID),
    QF(AlarmData_t, lun_num), QF(AlarmData_t, taiya_value), QF(AlarmData_t, tire_id),
    QF(AlarmData_t, tire_volt_value), QF(AlarmData_t, tire_temp_value), QF(AlarmData_t, temp_id),
    QF(AlarmData_t, temp_value), QF(AlarmData_t, temp_state)};

// Even the distance and the times stay text; a caller that needs numbers has to convert them.
inline constexpr Field<StatisticsData_t> kStatistics[] = {
    QF(StatisticsData_t, busId), QF(StatisticsData_t, startTime), QF(StatisticsData_t, endTime),
    QF(StatisticsData_t, km)};

// The first field (busid) is the caller's; no element fills it.
inline constexpr Field<io_state_info> kIoState[] = {
    QF(io_state_info, time), QF(io_state_info, type), QF(io_state_info, state)};

// Spellings such as "updatafilelenght" are looked up literally in the reply, so correcting one
// here would leave its member empty.
inline constexpr Field<update_config> kUpdateConfig[] = {
    QF(update_config, autoid), QF(update_config, deviceid), QF(update_config, devicename),
    QF(update_config, model), QF(update_config, versioncurrent), QF(update_config, updatafilename),
    QF(update_config, updatafilemodel), QF(update_config, updatafileversion),
    QF(update_config, updatafilelenght), QF(update_config, updatatype), QF(update_config, updatastate)};

// A member left out of a table is never filled by the row readers and keeps its initial value.
inline constexpr Field<update_log> kUpdateLog[] = {
    QF(update_log, autoid), QF(update_log, deviceid), QF(update_log, updatatime),
    QF(update_log, updatafile), QF(update_log, model), QF(update_log, versioncurrent),
    QF(update_log, updatainfo)};

// Names are bare here, while the alarm detail rows call some of the same readings "OBD2.speed" or
// "OBD2.time"; the two tables can't be swapped.
inline constexpr Field<OBD2_info_t> kObd2[] = {
    QF(OBD2_info_t, BusId), QF(OBD2_info_t, direct_of_light), QF(OBD2_info_t, speed),
    QF(OBD2_info_t, speed_of_engine), QF(OBD2_info_t, battery_voltage), QF(OBD2_info_t, time),
    QF(OBD2_info_t, fuel_pressure), QF(OBD2_info_t, calculated_engine_load_value),
    QF(OBD2_info_t, engine_coolant_temperature), QF(OBD2_info_t, intake_air_temperature),
    QF(OBD2_info_t, throttle_position), QF(OBD2_info_t, obd2_status), QF(OBD2_info_t, dser)};

// "DBTime" differs in case from the "dbtime" of kDashShip and kTextBack, so an exact match needs
// each spelling as it stands.
inline constexpr Field<Tire_info_t> kTire[] = {
    QF(Tire_info_t, BusId), QF(Tire_info_t, tire_id), QF(Tire_info_t, taiya_value),
    QF(Tire_info_t, tire_temp_value), QF(Tire_info_t, tire_volt_value), QF(Tire_info_t, lun_num),
    QF(Tire_info_t, DBTime)};

// If an element occurs twice in a row, the later one overwrites the earlier, here as in the other
// tables.
inline constexpr Field<Efalarm_info_t> kEfAlarm[] = {
    QF(Efalarm_info_t, autoid), QF(Efalarm_info_t, BusId), QF(Efalarm_info_t, alarmflag),
    QF(Efalarm_info_t, state), QF(Efalarm_info_t, latitude), QF(Efalarm_info_t, longitude),
    QF(Efalarm_info_t, altitude), QF(Efalarm_info_t, speed), QF(Efalarm_info_t, direction),
    QF(Efalarm_info_t, areaType), QF(Efalarm_info_t, areaID), QF(Efalarm_info_t, mark),
    QF(Efalarm_info_t, alarmType), QF(Efalarm_info_t, time)};

// An element missing from the row leaves its member empty without any error, so a blank value
// can't be told from an absent one.
inline constexpr Field<region_dashship_data> kDashShip[] = {
    QF(region_dashship_data, autoid), QF(region_dashship_data, BusId), QF(region_dashship_data, sign),
    QF(region_dashship_data, status), QF(region_dashship_data, latitude),
    QF(region_dashship_data, longitude), QF(region_dashship_data, height),
    QF(region_dashship_data, speed), QF(region_dashship_data, course),
    QF(region_dashship_data, utc_position), QF(region_dashship_data, reservedid),
    QF(region_dashship_data, opt), QF(region_dashship_data, zoneType), QF(region_dashship_data, zoneID),
    QF(region_dashship_data, dbtime), QF(region_dashship_data, waterVal)};

// Describes a picture without its bytes: no entry takes image data, and pic_length arrives as text
// like the rest.
inline constexpr Field<Snapshot_t> kSnapshot[] = {
    QF(Snapshot_t, autoid), QF(Snapshot_t, busid), QF(Snapshot_t, chn), QF(Snapshot_t, pic_time),
    QF(Snapshot_t, pic_length), QF(Snapshot_t, pic_type)};

// No entry names a vehicle, so the rows alone don't tell which one a temperature belongs to.
inline constexpr Field<tempinfo_t> kTemp[] = {
    QF(tempinfo_t, timestamp), QF(tempinfo_t, temp_id), QF(tempinfo_t, temp_value),
    QF(tempinfo_t, temp_state)};

// "result" is matched only among a row's children and has nothing to do with the reply's result
// element.
inline constexpr Field<textback_t> kTextBack[] = {
    QF(textback_t, dbtime), QF(textback_t, title), QF(textback_t, content), QF(textback_t, result)};

// The axes are bare names here, whereas alarm detail rows prefix them, as in "Gsensor.gsensor_x".
inline constexpr Field<Gsensor_XYZ_info> kGsensor[] = {
    QF(Gsensor_XYZ_info, time), QF(Gsensor_XYZ_info, gsensor_x), QF(Gsensor_XYZ_info, gsensor_y),
    QF(Gsensor_XYZ_info, gsensor_z)};

#undef QF

}  // namespace quillet
