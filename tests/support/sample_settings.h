#pragma once
// A settings record for tests where every field is filled and differs from every
// default of the readers, so that a field that is lost, swapped or defaulted on the way
// shows. Header-only: the tests that use it link the shared records already.

#include "shared/common/settings.h"

namespace findlark::testsupport {

inline TSettings SampleSettings() {
    TSettings s;
    s.LogonDomain = "WORKGROUP";
    s.LogonUserName = "crawler";
    s.LogonPassword = "secret";
    s.NumOfThreads = 10;
    s.FileTypesToBeIndexedMode = 1;
    s.FileTypesToBeIndexedList = "*.mp3,*.avi";
    s.ComputersToBeIndexedMode = 3;
    s.ComputersToBeIndexedList = "\"10.0.0.1 - 10.0.0.9\"";
    s.SharedFoldersToBeIndexed = 2;
    s.FoldersToBeIndexedMode = 2;
    s.FoldersToBeIndexedList = "temp*";
    s.CompleteCrawlInterval = 5;
    s.CompleteCrawlMultiplier = 1;
    s.IncrementalCrawlInterval = 6;
    s.IncrementalCrawlMultiplier = 3;
    s.PersistenceInterval = 7;
    s.PersistenceMultiplier = 1;
    s.PingMethod = 1;
    s.PingInterval = 15;
    s.PingTimeOut = 500;
    s.PingRetries = 3;
    return s;
}

}  // namespace findlark::testsupport
