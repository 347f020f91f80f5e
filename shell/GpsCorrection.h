// GCJ-02 to WGS-84 through the correction grid "GPS\\table.txt": 450 rows of
// 660 grid points from 72.0 E / 10.0 N in steps of 0.1 degree, each holding
// the position its grid point is shifted to.
//
// Threads: LoadGpsCorrectionTable on the UI thread after login; Mars2Wgs from
// any thread (the grid is read under a shared lock).
#pragma once

// Loads the grid beside the program; false (grid unchanged) when the file
// cannot be opened.
bool LoadGpsCorrectionTable();
// 0 with the WGS-84 point in the outputs, or -2 with the input copied to the
// outputs when the point (or an estimate) leaves the grid.
int Mars2Wgs(double& lonOut, double lon, double lat, double& latOut);
