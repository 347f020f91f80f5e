// libQuillet: the platform's data web service "DataService" as one class.
// Each web method sends one SOAP 1.1 call (the batching fence methods one per
// batch) and answers a count, a text or records appended to a container that
// the caller owns. Texts in and out are narrow code-page-936 texts.
//
// Results: 0 success; counts >= 0; -1 a failed query call (or a failed fence
// batch); -2 a failed fence call; -3 a list reply without rows, or a new fence
// refused by the server. Records appended before a failure stay.
//
// Threads: an object is used by one thread at a time; calls block until the
// reply arrives or the connector's time-out passes. Objects are independent.
#pragma once

#include "quillet/QuilletTypes.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#if defined(QUILLET_BUILD)
#define QUILLET_API __attribute__((visibility("default")))
#else
#define QUILLET_API
#endif

namespace soap {
class Connector;
class Reply;
}

class QUILLET_API CQuillet {
public:
    CQuillet();
    CQuillet(const CQuillet& other);  // shares the connector
    CQuillet& operator=(const CQuillet& other);
    ~CQuillet();

    // Object and connection.
    int InitQuillet(const char* endpoint, const char* hostPort, const char* serviceName);
    int DestroyWrapper();
    bool GetConnectoin();
    void SetConnectoin(bool connected);

    std::string Hello(std::string strName, std::string str);

    // Fences.
    int GetEf(std::list<ef_info_t>& efs, const char* company);
    int GetEfByCar(std::list<ef_info_t>& efs, const char* busId, const char* userGroup);
    int GetEfCar(const char* regionId, std::list<efcar_info_t>& cars, const char* userGroup);
    int AddEf(ef_info_t ef, std::string& newId);
    int DelEf(const char* regionId);
    int ModifyEfCar(const char* regionId, std::list<efcar_info_t>& cars, const char* userGroup, int sw);
    int ModifyCarEf(efcar_info_t car, std::list<ef_info_t> efs, const char* userGroup, int sw);

    // History GPS and alarms.
    int GetHistoryGPSDataCount(const char* busNo, const char* timeStart, const char* timeEnd);
    int GetHistoryGPSData(const char* busNo, const char* pageNum, const char* pageSize,
                          const char* timeStart, const char* timeEnd, std::vector<HistoryGPS_t>& rows);
    int GetAlarmDataCount(const char* busNo, const char* alarmIds, const char* timeStart, const char* timeEnd);
    int GetAlarmData(const char* busNo, const char* alarmIds, const char* pageNum, const char* pageSize,
                     const char* timeStart, const char* timeEnd, std::vector<AlarmData_t>& rows);

    // Mileage and IO.
    int GetDistinceByTimeCount(const char* busNo, const char* timeStart, const char* timeEnd, int sw);
    int GetDistinceByTime(const char* busNo, const char* timeStart, const char* timeEnd, int sw,
                          std::vector<StatisticsData_t>& rows, int timezone);
    int GetIODataCount(const char* busNo, const char* timeStart, const char* timeEnd);
    int GetIOData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                  const char* pageSize, std::vector<io_state_info>& rows);

    // Firmware updates.
    int GetUpdateLogCount();
    int GetUpdateLogData(const char* pageNum, const char* pageSize, std::vector<update_log>& rows);
    int GetUpdateConfigCount();
    int GetUpdateConfigData(const char* pageNum, const char* pageSize, std::vector<update_config>& rows);

    // Alarm details.
    int GetAlarmDetailDataCount(const char* busNo, const char* type, const char* timeStart, const char* timeEnd);
    int GetAlarmDetailData(const char* busNo, const char* type, const char* timeStart, const char* timeEnd,
                           const char* pageNum, const char* pageSize, std::list<AlarmDetailInfo_t>& rows);

    // OBD2, tyres and fence alarms.
    int GetOBD2DataCount(const char* busNo, const char* timeStart, const char* timeEnd);
    int GetOBD2Data(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                    const char* pageSize, std::list<OBD2_info_t>& rows);
    int GetTireDataCount(const char* busNo, const char* timeStart, const char* timeEnd);
    int GetTireData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                    const char* pageSize, std::list<Tire_info_t>& rows);
    int GetEfAlarmDataCount(const char* busNo, const char* timeStart, const char* timeEnd, const char* mark);
    int GetEfAlarmData(const char* busNo, const char* timeStart, const char* timeEnd, const char* mark,
                       const char* pageNum, const char* pageSize, std::list<Efalarm_info_t>& rows);

    // Zone (dash-ship) alarms of boats.
    int GetRegionShipDashDataCount(const char* busNo, const char* timeStart, const char* timeEnd);
    int GetRegionShipDashData(const char* busNo, const char* timeStart, const char* timeEnd,
                              const char* pageNum, const char* pageSize, std::vector<region_dashship_data>& rows);

    // Vehicle pictures. GetImagesById writes the decoded picture (and zero
    // bytes after it) into the caller's buffer of bufferSize bytes, never past
    // it; a picture larger than the buffer gives -1 and leaves the buffer as it was.
    int GetBusImageCount(const char* busNo, int chn, const char* timeStart, const char* timeEnd, const char* type);
    int GetBusImageList(const char* busNo, int chn, const char* timeStart, const char* timeEnd,
                        const char* pageNum, const char* pageSize, std::vector<Snapshot_t>& rows, const char* type);
    int GetImagesById(int autoid, unsigned char* buffer, int bufferSize);

    // Thermometers, text results, G-sensor.
    int GetTempDataCount(const char* busNo, const char* timeStart, const char* timeEnd);
    int GetTempData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                    const char* pageSize, std::list<tempinfo_t>& rows);
    int GetTextBackCount(const char* busNo, const char* timeStart, const char* timeEnd);
    int GetTextBackData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                        const char* pageSize, std::list<textback_t>& rows);
    int GetGsensorDataCount(const char* busNo, const char* timeStart, const char* timeEnd);
    int GetGsensorData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                       const char* pageSize, std::vector<Gsensor_XYZ_info>& rows);

private:
    // One batch each; only the batching methods above call them.
    int __ModifyEfCar(const char* regionId, std::list<efcar_info_t>& cars, const char* userGroup, int sw);
    int __ModifyCarEf(efcar_info_t car, std::list<ef_info_t> efs, const char* userGroup, int sw);

    std::string m_namespace;
    std::shared_ptr<soap::Connector> m_connector;
    bool m_connected;
    // The queries' parsed reply, the object's own: its document keeps
    // its node storage from one page of rows to the next, which a fresh
    // document would take from the system again for every page.
    std::unique_ptr<soap::Reply> m_reply;
};
