// The web-service connection of every query page: ConnectWebService checks
// with a plain HTTP request that the data service answers on its port and
// then hands back a new, initialised CQuillet, or nothing after telling the
// operator. The TCP helpers serve only the probe.
//
// Threads: any. ConnectWebService keeps no state; the address is read as one
// snapshot of program::WebServiceAddress. A failure on a worker is handed to
// the main window (WM_WEBSERVICE_UNREACHABLE), which shows the box; on the
// main window's thread the box is shown at once.
#pragma once

#include <cstdint>
#include <string>

#include "win/WinTypes.h"

class CQuillet;

// How long the probe waits for the service's answer after sending, and for
// the connection before that (ms).
constexpr int kProbeTimeoutMs = 2000;

// A ready object the caller owns (delete it, or FreeWebService), or null.
CQuillet* ConnectWebService();
// One more object for the service ConnectWebService reached, for a worker of
// the same query: neither probed nor reported; null when it cannot be made.
CQuillet* ConnectWebServiceAgain();
void FreeWebService(CQuillet* quillet);

// The host's IPv4 address in network byte order: the resolver's first
// answer, else the text read as a dotted address, else every bit set; 0 for
// an empty text.
std::uint32_t ResolveHostAddress(const char* host);
// Connects a TCP socket within `timeoutMs`; 0 and the socket, or -1.
int ConnectTcp(const char* dotted, int port, int& sock, int timeoutMs = kProbeTimeoutMs);
// 0 when the whole text was sent; -1 (the socket closed) otherwise.
int SendAll(const std::string& text, int& sock);
// Reads into `reply` until it holds `mark` after its first byte, the peer
// closes or `timeoutMs` pass. The bytes received, or -1 (reply emptied) on
// a read error.
int RecvAll(int sock, std::string& reply, const std::string& mark, int timeoutMs = kProbeTimeoutMs);
// True when the web host answers the probe with the service's mark.
bool ProbeWebServer(const char* dotted, int port, int timeoutMs = kProbeTimeoutMs);
// The probe's request for a host text ("host:port").
std::string ProbeRequest(const std::string& hostPort);

// The failure box's text: the message and the address that failed.
std::wstring WebServiceFailureText();
// The box of a failed connection over `owner`; OK opens the client settings
// (WM_WEBSERVICE_FAILED to the main window). UI thread.
void ShowWebServiceFailure(HWND owner);
