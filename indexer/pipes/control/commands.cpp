/*
 * Implements the control pipe's administration commands as handlers that fill an XML answer
 * element, and the wrapper that turns one handler run into a serialised answer. RunCommand picks
 * the handler by command name and passes it to XmlProcessCommand. That wrapper builds the answer
 * document, runs the handler, and appends either status "OK" or the message of the exception
 * raised. Configuration handlers work on GlobalSettings under SettingsLock. Database handlers run
 * their SQL as a unit of work on the transaction passed in.
 */
#include "indexer/pipes/control/commands.h"

#include <pugixml.hpp>

#include <map>
#include <sstream>

#include "indexer/config/logon.h"
#include "indexer/config/settings_store.h"
#include "indexer/core/globals.h"
#include "indexer/crawl/crawl_control.h"
#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/logging/log.h"
#include "platform/errors.h"
#include "shared/common/datetime_text.h"
#include "shared/common/int_text.h"
#include "shared/common/interval.h"
#include "shared/common/settings_xml.h"

namespace findlark::indexer {
namespace {

// The source name under which every log message of this file is written.
constexpr const char* kSource = "System";

std::string Serialise(const pugi::xml_document& document) {
    std::ostringstream text;
    // format_raw writes no indentation or line breaks, so the whole answer is one line of UTF-8.
    document.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    return text.str();
}

pugi::xml_document NewAnswer(pugi::xml_node& answer) {
    pugi::xml_document document;
    // The declaration is appended before the root so it comes first in the output; the root is
    // handed back through answer for handlers to append to.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    answer = document.append_child("answer");
    return document;
}

void AppendStatus(pugi::xml_node& answer, const std::string& text) {
    // Appended after whatever the handler added, so the status follows the payload.
    answer.append_child("status").text().set(text.c_str());
}

TDateTime Scheduled(TDateTime last, std::int32_t interval, std::int32_t multiplier) {
    const std::int32_t minutes = IntervalToMinutes(interval, multiplier);
    // The next run is the last run plus the interval in minutes. It is 0 when no run is recorded
    // (last not positive) or the interval gives no positive minutes. For example, 90 minutes gives
    // last plus 90 minutes.
    return last > 0 && minutes > 0 ? IncMinute(last, minutes) : 0;
}

// The name in single quotes, a quote inside doubled.
std::string QuotedName(const std::string& name) {
    // For example, a'b becomes 'a''b'.
    std::string quoted = "'";
    for (char c : name) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

void ExecuteIn(db::TTransaction& transaction, const char* sql) {
    // One statement with no result set, run as its own unit of work.
    db::RunUnitOfWork(transaction, [&] {
        db::TQuery query(transaction);
        query.SetSQL(sql);
        query.Execute();
    });
}

}  // namespace

std::string XmlProcessCommand(const TCommandAction& action) {
    pugi::xml_node answer;
    pugi::xml_document document = NewAnswer(answer);
    // Only std::exception is caught here; anything else propagates to the caller.
    try {
        action(answer);
        AppendStatus(answer, "OK");
    } catch (const std::exception& error) {
        AppendStatus(answer, error.what());
        // Any payload the action appended before raising stays in the answer, with the error's
        // text as its status.
        const std::string text = Serialise(document);
        WriteLogMessage(kSource, std::string("Command failed: ") + error.what(), TLogMsgLevel::mlError);
        return text;
    }
    return Serialise(document);
}

std::string StatusAnswer(const std::string& text) {
    pugi::xml_node answer;
    pugi::xml_document document = NewAnswer(answer);
    AppendStatus(answer, text);
    return Serialise(document);
}

void XmlProcessGetConfig(const pugi::xml_document&, pugi::xml_node& answer) {
    std::uintptr_t token = 0;
    TCrawlingMode lastMode = TCrawlingMode::cmComplete;
    {
        TSectionGuard guard(SettingsLock);
        pugi::xml_node settings = answer.append_child("settings");
        SettingsToXml(GlobalSettings, settings);
        const TRealTimeSettings& realTime = GlobalSettings.RealTime;
        GlobalRuntimeInfo.LastCompleteCrawl = realTime.LastCompleteCrawl;
        GlobalRuntimeInfo.LastIncrementalCrawl = realTime.LastIncrementalCrawl;
        GlobalRuntimeInfo.DbName = realTime.DbName;
        GlobalRuntimeInfo.DbSize = realTime.DbSize;
        GlobalRuntimeInfo.SchedCompleteCrawl = Scheduled(realTime.LastCompleteCrawl, GlobalSettings.CompleteCrawlInterval,
                                                         GlobalSettings.CompleteCrawlMultiplier);
        GlobalRuntimeInfo.SchedIncrementalCrawl =
            Scheduled(realTime.LastIncrementalCrawl, GlobalSettings.IncrementalCrawlInterval,
                      GlobalSettings.IncrementalCrawlMultiplier);
        token = realTime.Token;
        lastMode = realTime.LastCrawlingMode;
    }
    GlobalRuntimeInfo.CurrentUserName = GetTokenUserName(token);
    // Both flags are reset first, so only the flag for the last crawling mode can be true.
    GlobalRuntimeInfo.CompleteCrawlInProgress = false;
    GlobalRuntimeInfo.IncrementalCrawlInProgress = false;
    if (lastMode == TCrawlingMode::cmComplete)
        GlobalRuntimeInfo.CompleteCrawlInProgress = IsCrawling();
    else
        GlobalRuntimeInfo.IncrementalCrawlInProgress = IsCrawling();
    pugi::xml_node runtime = answer.append_child("runtimeinfo");
    RuntimeInfoToXml(GlobalRuntimeInfo, runtime);
}

void XmlProcessSetConfig(const pugi::xml_document& request, pugi::xml_node& answer) {
    const pugi::xml_node settingsNode = request.document_element().child("settings");
    // The settings must be a child of the request's root element; without it nothing is changed.
    if (!settingsNode) throw Exception("No required node found");
    {
        TSectionGuard guard(SettingsLock);
        const std::string previousDomain = GlobalSettings.LogonDomain;
        const std::string previousUser = GlobalSettings.LogonUserName;
        const std::string previousPassword = GlobalSettings.LogonPassword;
        const TRealTimeSettings previousRealTime = GlobalSettings.RealTime;
        // Clear runs before XmlToSettings, so a field absent from the request takes Clear's value
        // instead of keeping the old one. RealTime is runtime state, so it is put back afterwards.
        GlobalSettings.Clear();
        XmlToSettings(settingsNode, GlobalSettings);
        GlobalSettings.RealTime = previousRealTime;
        if (GlobalSettings.LogonDomain != previousDomain || GlobalSettings.LogonUserName != previousUser ||
            GlobalSettings.LogonPassword != previousPassword) {
            std::string reason;
            // On failure only the three logon fields go back; the rest of the new settings stay
            // applied. The return also skips SaveSettings.
            if (!CheckLogon(reason)) {
                GlobalSettings.LogonDomain = previousDomain;
                GlobalSettings.LogonUserName = previousUser;
                GlobalSettings.LogonPassword = previousPassword;
                AppendStatus(answer, "Logon failed: " + reason +
                                         "\r\n\r\nPlease verify the specified user name and password.");
                return;
            }
            CloseLogonToken(previousRealTime.Token);
            // The token is zeroed after the old one is closed. If LogonInteractiveUser raises,
            // Token then holds 0 and not the closed handle.
            GlobalSettings.RealTime.Token = 0;
            GlobalSettings.RealTime.Token = LogonInteractiveUser();
            WriteLogMessage(kSource,
                            "Interactive user account changed to " +
                                QuotedName(GetTokenUserName(GlobalSettings.RealTime.Token)),
                            TLogMsgLevel::mlInfo);
        }
    }
    // This runs after the lock is released, and only when the logon was unchanged or passed
    // CheckLogon.
    SaveSettings(TSaveScope::ssSettings);
}

void XmlProcessStartCrawl(const pugi::xml_document&, pugi::xml_node&) {
    StartCrawling(TCrawlingMode::cmComplete);
    WriteLogMessage(kSource, "Crawling forcibly started", TLogMsgLevel::mlInfo);
}

void XmlProcessStopCrawl(const pugi::xml_document&, pugi::xml_node&) {
    StopCrawling();
    WriteLogMessage(kSource, "Crawling forcibly finished", TLogMsgLevel::mlInfo);
}

void XmlProcessDbCleanup(const pugi::xml_document&, pugi::xml_node&, db::TTransaction& transaction) {
    try {
        db::RunUnitOfWork(transaction, [&] {
            db::TQuery query(transaction);
            query.SetSQL("DELETE FROM HOSTS");
            query.Execute();
            WriteLogMessage(kSource, "Database cleanup has been completed", TLogMsgLevel::mlInfo);
        });
    } catch (const std::exception& error) {
        // The error is rethrown after the warning, so XmlProcessCommand also puts it in the status
        // and logs it as a failed command.
        WriteLogMessage(kSource, std::string("Database cleanup failed: ") + error.what(), TLogMsgLevel::mlWarning);
        throw;
    }
}

void XmlProcessGetEvents(const pugi::xml_document& request, pugi::xml_node& answer, db::TTransaction& transaction) {
    std::int32_t skip = 0;
    // Skip is optional and defaults to 0; text that is not an integer raises, and the handler runs
    // no query.
    if (const pugi::xml_node skipNode = request.document_element().child("skip")) {
        const std::string text = skipNode.text().get();
        if (!TryStrToInt32(text, skip)) throw EConvertError("'" + text + "' is not a valid integer value");
    }
    db::RunUnitOfWork(transaction, [&] {
        db::TQuery query(transaction);
        // Events come newest first in pages of up to 100, and skip counts rows from the newest.
        // For example, skip 100 returns events 101 to 200.
        query.SetSQL("SELECT FIRST 100 SKIP " + std::to_string(static_cast<std::uint32_t>(skip)) +
                     " TS, MSG_TYPE, MSG FROM EVENTLOG ORDER BY TS DESC");
        query.Open();
        pugi::xml_node events = answer.append_child("events");
        for (; !query.Eof(); query.Next()) {
            pugi::xml_node item = events.append_child("item");
            item.append_attribute("ts") = DateTimeToXmlText(query.AsDateTime(0)).c_str();
            item.append_attribute("type") = query.AsInteger(1);
            item.text().set(query.AsString(2).c_str());
        }
        query.Close();
    });
}

void XmlProcessClrEvents(const pugi::xml_document&, pugi::xml_node& answer, db::TTransaction& transaction) {
    // The empty events element is appended before the delete, so it is in the answer even when the
    // delete raises.
    answer.append_child("events");
    ExecuteIn(transaction, "DELETE FROM EVENTLOG");
}

bool RunCommand(const std::string& name, const pugi::xml_document& request, db::TTransaction& transaction,
                std::string& answer) {
    using THandler = std::function<void(pugi::xml_node&)>;
    // The map is rebuilt on each call. Its lambdas capture request and transaction by reference,
    // which holds because the map is used only within this call.
    const std::map<std::string, THandler> handlers{
        {"getconfig", [&](pugi::xml_node& a) { XmlProcessGetConfig(request, a); }},
        {"setconfig", [&](pugi::xml_node& a) { XmlProcessSetConfig(request, a); }},
        {"startcrawl", [&](pugi::xml_node& a) { XmlProcessStartCrawl(request, a); }},
        {"stopcrawl", [&](pugi::xml_node& a) { XmlProcessStopCrawl(request, a); }},
        {"cleanupdb", [&](pugi::xml_node& a) { XmlProcessDbCleanup(request, a, transaction); }},
        {"getevents", [&](pugi::xml_node& a) { XmlProcessGetEvents(request, a, transaction); }},
        {"clrevents", [&](pugi::xml_node& a) { XmlProcessClrEvents(request, a, transaction); }},
    };
    const auto handler = handlers.find(name);
    // Names match exactly and case-sensitively; for an unknown name answer is left untouched.
    if (handler == handlers.end()) return false;
    answer = XmlProcessCommand(handler->second);
    return true;
}

}  // namespace findlark::indexer
