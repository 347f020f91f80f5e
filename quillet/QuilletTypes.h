// Records that the web-service data library fills. Plain records of narrow
// texts (code page 936), each field named after the reply element that fills
// it; a new record has every text empty and every integer 0. Their layouts are
// part of the library's interface: the library and its callers compile them
// from this one header.
#pragma once

#include <string>

// One GPS point of a vehicle's track.
struct HistoryGPS_t {
    std::string autoid;
    std::string busid;
    std::string utc_position;
    std::string Status;
    std::string latitude;
    std::string n_s_indicator;
    std::string longitude;
    std::string e_w_indicator;
    std::string speed_over_ground;
    std::string course_over_ground;
    std::string date;
    std::string km;
    std::string addr;
};

// One alarm of a vehicle.
struct AlarmData_t {
    std::string autoid;
    std::string BusID;
    std::string ALARMTYPENAME;
    std::string id;
    std::string Timestamp;
    std::string StateID;
    std::string lun_num;
    std::string taiya_value;
    std::string tire_id;
    std::string tire_volt_value;
    std::string tire_temp_value;
    std::string temp_id;
    std::string temp_value;
    std::string temp_state;
};

// The distance of one vehicle in one period.
struct StatisticsData_t {
    std::string busId;
    std::string startTime;
    std::string endTime;
    std::string km;
};

// One change of a switch input; busid is written by the caller, never by the library.
struct io_state_info {
    std::string busid;
    std::string time;
    std::string type;
    std::string state;
};

// One firmware-update task.
struct update_config {
    std::string autoid;
    std::string deviceid;
    std::string devicename;
    std::string model;
    std::string versioncurrent;
    std::string updatafilename;
    std::string updatafilemodel;
    std::string updatafileversion;
    std::string updatafilelenght;
    std::string updatatype;
    std::string updatastate;
};

// One entry of the firmware-update history.
struct update_log {
    std::string autoid;
    std::string deviceid;
    std::string updatatime;
    std::string updatafile;
    std::string model;
    std::string versioncurrent;
    std::string updatainfo;
};

// A fence on the server; for one vehicle also that vehicle's binding rules.
struct ef_info_t {
    std::string Title;
    std::string Remark;
    std::string Company;
    std::string XYS;
    std::string LayerName;
    std::string RegionType;
    std::string UserName;
    std::string RegionID;
    std::string BuildDate;
    int StateFlag = 0;
    std::string StartTime;
    std::string EndTime;
    std::string RegionSpeed;
    std::string TimeLen;
    std::string LawSpeed;
    std::string LawSpeedTime;
    int StopAlarm = 0;
    std::string StopTime;
    int RegionAttch[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// A vehicle bound to a fence, with its binding rules.
struct efcar_info_t {
    std::string DeviceID;
    std::string BusID;
    std::string StartTime;
    std::string EndTime;
    std::string RegionSpeed;
    std::string TimeLen;
    std::string LawSpeed;
    std::string LawSpeedTime;
    int StopAlarm = 0;
    std::string StopTime;
    int RegionAttch[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int StateFlag = 0;
};

// One alarm with the OBD2, GPS and G-sensor readings around it.
struct AlarmDetailInfo_t {
    struct ALARMINFO_t {
        std::string BUSID;
        std::string ALARMID;
        std::string StateID;
        std::string Timestamp;
    };
    struct OBD2_t {
        int has_data = 0;
        std::string time;
        std::string direct_of_light;
        std::string speed;
        std::string speed_of_engine;
        std::string battery_voltage;
        std::string fuel_pressure;
        std::string calculated_engine_load_value;
        std::string engine_coolant_temperature;
        std::string intake_air_temperature;
        std::string throttle_position;
        std::string obd2_status;
        std::string dser;
    };
    struct GPS_t {
        int has_data = 0;
        std::string time;
        std::string latitude;
        std::string longitude;
        std::string n_s_indicator;
        std::string e_w_indicator;
    };
    struct Gsensor_t {
        int has_data = 0;
        std::string time;
        std::string g_sensor_type;
        std::string direct_of_gsensor;
        std::string gsensor_x;
        std::string gsensor_y;
        std::string gsensor_z;
    };
    std::string autoid;
    ALARMINFO_t ALARMINFO;
    OBD2_t OBD2;
    GPS_t GPS;
    Gsensor_t Gsensor;
};

// One picture entry of a vehicle's snapshot list.
struct Snapshot_t {
    std::string autoid;
    std::string busid;
    std::string chn;
    std::string pic_time;
    std::string pic_length;
    std::string pic_type;
};

// One G-sensor sample.
struct Gsensor_XYZ_info {
    std::string time;
    std::string gsensor_x;
    std::string gsensor_y;
    std::string gsensor_z;
};

// One OBD2 reading.
struct OBD2_info_t {
    std::string BusId;
    std::string direct_of_light;
    std::string speed;
    std::string speed_of_engine;
    std::string battery_voltage;
    std::string time;
    std::string fuel_pressure;
    std::string calculated_engine_load_value;
    std::string engine_coolant_temperature;
    std::string intake_air_temperature;
    std::string throttle_position;
    std::string obd2_status;
    std::string dser;
};

// One tyre reading.
struct Tire_info_t {
    std::string BusId;
    std::string tire_id;
    std::string taiya_value;
    std::string tire_temp_value;
    std::string tire_volt_value;
    std::string lun_num;
    std::string DBTime;
};

// One fence (region) alarm.
struct Efalarm_info_t {
    std::string autoid;
    std::string BusId;
    std::string alarmflag;
    std::string state;
    std::string latitude;
    std::string longitude;
    std::string altitude;
    std::string speed;
    std::string direction;
    std::string areaType;
    std::string areaID;
    std::string mark;
    std::string alarmType;
    std::string time;
};

// One zone (dash-ship) alarm of a boat.
struct region_dashship_data {
    std::string autoid;
    std::string BusId;
    std::string sign;
    std::string status;
    std::string latitude;
    std::string longitude;
    std::string height;
    std::string speed;
    std::string course;
    std::string utc_position;
    std::string reservedid;
    std::string opt;
    std::string zoneType;
    std::string zoneID;
    std::string dbtime;
    std::string waterVal;
};

// One thermometer reading.
struct tempinfo_t {
    std::string timestamp;
    std::string temp_id;
    std::string temp_value;
    std::string temp_state;
};

// One text result.
struct textback_t {
    std::string dbtime;
    std::string title;
    std::string content;
    std::string result;
};
