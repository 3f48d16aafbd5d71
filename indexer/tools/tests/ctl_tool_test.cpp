/*
 * Drives RunCtlTool with a scripted caller that records each request and returns prepared XML
 * answers in order, then checks the exit code, standard output, error text and the requests sent.
 * Answers are built with pugixml from the settings and runtime-info serialisers, and requests are
 * parsed back with the same library to read their command, skip and settings elements. The last
 * test calls ParseCtlToolArguments directly and compares each EUsageError message word for word,
 * then checks that RunCtlTool adds the help hint.
 */
#include "indexer/tools/ctl_tool.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "indexer/tools/command_line.h"
#include "shared/common/settings_xml.h"
#include "tests/support/sample_settings.h"
#include "tests/support/temp_dir.h"

namespace findlark::tools {
namespace {

using namespace std::chrono_literals;

std::string Serialise(const pugi::xml_document& document) {
    std::ostringstream out;
    // Raw format with no indent adds no whitespace, so GetConfigAsXml can compare the tool's
    // output with the exact answer text.
    document.save(out, "", pugi::format_raw);
    return out.str();
}

// An answer with the payload the filler adds and the statuses.
std::string Answer(const std::vector<std::string>& statuses,
                   const std::function<void(pugi::xml_node)>& filler = {}) {
    pugi::xml_document document;
    // The payload comes before the statuses; each status is its own element, and an empty list
    // gives an answer with no status at all.
    pugi::xml_node root = document.append_child("answer");
    if (filler) filler(root);
    for (const std::string& status : statuses) root.append_child("status").text().set(status.c_str());
    return Serialise(document);
}

// The settings the scripted service holds: every field set, one file type.
TSettings CurrentSettings() {
    // Only the file list differs from the sample, so each test states its expected result as this
    // base plus its own edits.
    TSettings settings = testsupport::SampleSettings();
    settings.FileTypesToBeIndexedList = "*.mp3";
    return settings;
}

std::string GetConfigAnswer(const TSettings& settings) {
    return Answer({"OK"}, [&settings](pugi::xml_node root) {
        SettingsToXml(settings, root.append_child("settings"));
        TRuntimeInfo info;
        info.CurrentUserName = "SYSTEM";
        info.SchedCompleteCrawl = EncodeDateTime({2024, 5, 7, 3, 0, 0, 0});
        info.IncrementalCrawlInProgress = true;
        info.DbName = "/var/lib/brindlewood/findlark/primary.db";
        // Expected on screen as "1.30 MB": 1363149 / 1048576 is about 1.30.
        info.DbSize = 1363149;  // 1.30 MB
        RuntimeInfoToXml(info, root.append_child("runtimeinfo"));
    });
}

std::string EventsAnswer(std::size_t count, std::size_t first) {
    return Answer({"OK"}, [count, first](pugi::xml_node root) {
        pugi::xml_node events = root.append_child("events");
        for (std::size_t i = 0; i < count; ++i) {
            pugi::xml_node item = events.append_child("item");
            item.append_attribute("ts").set_value("2024-05-06T14:03:09Z");
            // The type cycles 0, 1, 2 by absolute index, so pages built with a matching first
            // continue the same numbering.
            item.append_attribute("type").set_value(static_cast<int>((first + i) % 3));
            item.text().set(("event " + std::to_string(first + i)).c_str());
        }
    });
}

// Runs the tool against a caller that records the requests and hands out the
// answers in turn.
class CtlToolRun : public ::testing::Test {
protected:
    int Run(const std::vector<std::string>& arguments, std::deque<std::string> answers) {
        // Each Run replaces the answers, but FRequests, FOut and FErr accumulate, so tests clear
        // them between runs.
        FAnswers = std::move(answers);
        return RunCtlTool(arguments, FOut, FErr, [this](const std::string& request, std::chrono::milliseconds timeout) {
            FRequests.push_back(request);
            FTimeout = timeout;
            // An exhausted script shows up as an EControlPipeError, which the tool is expected to
            // report as a failure.
            if (FAnswers.empty()) throw EControlPipeError("no answer scripted");
            std::string answer = FAnswers.front();
            FAnswers.pop_front();
            return answer;
        });
    }

    // The root of the request sent as number i.
    pugi::xml_node Request(std::size_t i) {
        // A deque keeps earlier documents at the same address while new ones are added, so nodes
        // returned earlier stay valid.
        FDocuments.emplace_back();
        EXPECT_TRUE(FDocuments.back().load_string(FRequests.at(i).c_str()));
        return FDocuments.back().document_element();
    }

    std::string Command(std::size_t i) { return Request(i).child("command").child_value(); }

    std::ostringstream FOut;
    std::ostringstream FErr;
    std::deque<std::string> FAnswers;
    std::vector<std::string> FRequests;
    std::chrono::milliseconds FTimeout{0};
    std::deque<pugi::xml_document> FDocuments;
};

TEST_F(CtlToolRun, GetConfigShowsSettingsAndState) {
    // The --timeout value in seconds must reach the caller as milliseconds.
    EXPECT_EQ(Run({"getconfig", "--timeout", "9"}, {GetConfigAnswer(CurrentSettings())}), kExitOk);
    EXPECT_EQ(FErr.str(), "");
    EXPECT_EQ(FTimeout, 9000ms);
    EXPECT_EQ(Command(0), "getconfig");
    const std::string out = FOut.str();
    for (const char* line : {"Settings:\n", "LogonUserName=crawler\n", "LogonPassword=(hidden)\n",
                             "NumOfThreads=10\n", "FileTypesToBeIndexedList=*.mp3\n", "\nRuntime information:\n",
                             "Account:                   SYSTEM\n", "Last complete crawl:       never\n",
                             "Incremental crawl running: yes\n", "Database size:             1.30 MB\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    }
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_NE(out.find("FileTypesToBeIndexedMode=1"), std::string::npos);
}

TEST_F(CtlToolRun, GetConfigAsXmlIsTheAnswerItself) {
    const std::string answer = GetConfigAnswer(CurrentSettings());
    EXPECT_EQ(Run({"getconfig", "--xml"}, {answer}), kExitOk);
    EXPECT_EQ(FOut.str(), answer + "\n");
}

TEST_F(CtlToolRun, SetConfigEditsTheCurrentSettings) {
    // Both "--set value" and "--set=value" are accepted; setconfig first fetches the current
    // settings and sends them back with only the edits applied.
    EXPECT_EQ(Run({"setconfig", "--set", "NumOfThreads=20", "--set=FileTypesToBeIndexedList=*.pdf,*.doc"},
                  {GetConfigAnswer(CurrentSettings()), Answer({"OK"})}),
              kExitOk);
    ASSERT_EQ(FRequests.size(), 2u);
    EXPECT_EQ(Command(0), "getconfig");
    EXPECT_EQ(Command(1), "setconfig");
    TSettings sent;
    XmlToSettings(Request(1).child("settings"), sent);
    TSettings expected = CurrentSettings();
    expected.NumOfThreads = 20;
    expected.FileTypesToBeIndexedList = "*.pdf,*.doc";
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(FOut.str(), "");
}

TEST_F(CtlToolRun, SetConfigWithAFailedLogonIsAFailure) {
    // The server's CRLF line breaks are expected as plain line feeds on err, and a failure status
    // ahead of "OK" makes the run fail.
    const std::string failure = "Logon failed: Authentication failure\r\n\r\nPlease verify the specified user name and password.";
    EXPECT_EQ(Run({"setconfig", "--set", "LogonPassword=wrong"},
                  {GetConfigAnswer(CurrentSettings()), Answer({failure, "OK"})}),
              kExitFailure);
    EXPECT_EQ(FErr.str(),
              "findlark-ctl: Logon failed: Authentication failure\n\nPlease verify the specified user name and "
              "password.\n");
}

TEST_F(CtlToolRun, SetConfigFromAFile) {
    testsupport::TTempDir folder;
    TSettings fileSettings = CurrentSettings();
    fileSettings.PingMethod = 3;
    pugi::xml_document document;
    SettingsToXml(fileSettings, document.append_child("settings"));
    testsupport::WriteFile(folder / "settings.xml", Serialise(document));
    testsupport::WriteFile(folder / "answer.xml", GetConfigAnswer(fileSettings));
    testsupport::WriteFile(folder / "other.xml", "<request><command>setconfig</command></request>");

    // --file accepts either a bare settings document or a whole getconfig answer, and in both
    // cases only the setconfig request is sent, with --set applied on top.
    for (const char* file : {"settings.xml", "answer.xml"}) {
        FRequests.clear();
        EXPECT_EQ(Run({"setconfig", "--file", folder / file, "--set", "PingRetries=5"}, {Answer({"OK"})}), kExitOk);
        ASSERT_EQ(FRequests.size(), 1u);
        TSettings sent;
        XmlToSettings(Request(0).child("settings"), sent);
        TSettings expected = fileSettings;
        expected.PingRetries = 5;
        EXPECT_EQ(sent, expected);
    }
    FRequests.clear();
    // Neither a file without a settings element nor a missing file leads to a request; the
    // missing-file message carries the system's reason.
    EXPECT_EQ(Run({"setconfig", "--file", folder / "other.xml"}, {}), kExitFailure);
    EXPECT_EQ(FErr.str(), "findlark-ctl: The settings document holds no settings element\n");
    FErr.str("");
    EXPECT_EQ(Run({"setconfig", "--file", folder / "missing.xml"}, {}), kExitFailure);
    EXPECT_EQ(FErr.str(), "findlark-ctl: Cannot read " + (folder / "missing.xml") + ": No such file or directory\n");
    EXPECT_TRUE(FRequests.empty());
}

TEST_F(CtlToolRun, SetConfigRefusesABlankPasswordBeforeSending) {
    EXPECT_EQ(Run({"setconfig", "--set", "LogonPassword="}, {GetConfigAnswer(CurrentSettings())}), kExitUsage);
    EXPECT_EQ(FErr.str(), "findlark-ctl: A blank password is not allowed\n");
    // Validation runs after the fetch but before setconfig, so only the getconfig request was
    // sent.
    EXPECT_EQ(FRequests.size(), 1u);  // the getconfig only
}

TEST_F(CtlToolRun, GetEventsPagesThroughTheLog) {
    // With --all, full pages of 100 move the skip on by 100 and the short page of 37 ends paging:
    // 237 rows plus one header line.
    EXPECT_EQ(Run({"getevents", "--all", "--tsv"}, {EventsAnswer(100, 0), EventsAnswer(100, 100), EventsAnswer(37, 200)}),
              kExitOk);
    ASSERT_EQ(FRequests.size(), 3u);
    EXPECT_STREQ(Request(0).child("skip").child_value(), "0");
    EXPECT_STREQ(Request(1).child("skip").child_value(), "100");
    EXPECT_STREQ(Request(2).child("skip").child_value(), "200");
    const std::string out = FOut.str();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 237);
    EXPECT_TRUE(out.starts_with("time\ttype\tmessage\n2024-05-06T14:03:09\t0\tevent 0\n"));
    EXPECT_TRUE(out.ends_with("2024-05-06T14:03:09\t2\tevent 236\n"));
}

TEST_F(CtlToolRun, GetEventsOnePage) {
    EXPECT_EQ(Run({"getevents"}, {EventsAnswer(2, 0)}), kExitOk);
    // One page without --skip sends no skip element; codes 0 and 1 print as "Error" and "Warning"
    // in a padded column.
    EXPECT_FALSE(Request(0).child("skip"));
    const std::string date = "05/06/24 14:03";  // the C locale's short date and time
    EXPECT_EQ(FOut.str(), date + "  Error        event 0\n" + date + "  Warning      event 1\n");

    FRequests.clear();
    FOut.str("");
    // An empty page prints "No events" instead of an empty listing.
    EXPECT_EQ(Run({"getevents", "--skip", "100"}, {EventsAnswer(0, 0)}), kExitOk);
    EXPECT_STREQ(Request(0).child("skip").child_value(), "100");
    EXPECT_EQ(FOut.str(), "No events\n");
}

TEST_F(CtlToolRun, SimpleCommandsAndTheirFailures) {
    // Each of these commands prints nothing when the status is "OK".
    for (const char* command : {"startcrawl", "stopcrawl", "cleanupdb", "clrevents"}) {
        FRequests.clear();
        EXPECT_EQ(Run({command}, {Answer({"OK"})}), kExitOk) << command;
        EXPECT_EQ(Command(0), command);
    }
    EXPECT_EQ(FOut.str(), "");
    // The status text itself becomes the error message; an answer with no status, text that is not
    // XML and a missing answer are each failures too.
    EXPECT_EQ(Run({"stopcrawl"}, {Answer({"Crawling could not be stopped in 60 seconds"})}), kExitFailure);
    EXPECT_EQ(FErr.str(), "findlark-ctl: Crawling could not be stopped in 60 seconds\n");
    FErr.str("");
    EXPECT_EQ(Run({"startcrawl"}, {Answer({})}), kExitFailure);
    EXPECT_EQ(FErr.str(), "findlark-ctl: Unable to locate the reply status\n");
    FErr.str("");
    EXPECT_EQ(Run({"startcrawl"}, {"not xml"}), kExitFailure);
    EXPECT_TRUE(FErr.str().starts_with("findlark-ctl: Malformed answer: ")) << FErr.str();
    FErr.str("");
    EXPECT_EQ(Run({"startcrawl"}, {}), kExitFailure);
    EXPECT_EQ(FErr.str(), "findlark-ctl: no answer scripted\n");
}

TEST(CtlToolArguments, CommandLinesThatCannotBeFollowed) {
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // Each command line must raise EUsageError with exactly this message.
    const std::vector<TCase> cases{
        {{}, "no command given"},
        {{"GetConfig"}, "unknown command 'GetConfig'"},
        {{"getconfig", "getevents"}, "unexpected argument 'getevents'"},
        {{"getconfig", "--skip", "1"}, "--skip does not apply to getconfig"},
        {{"startcrawl", "--xml"}, "--xml does not apply to startcrawl"},
        {{"setconfig"}, "setconfig needs --file or --set"},
        {{"setconfig", "--set", "NumOfThreads=abc"}, "NumOfThreads must be an integer from 5 to 50, not 'abc'"},
        {{"setconfig", "--set", "Bogus=1"}, "unknown setting 'Bogus'; the settings are LogonDomain, LogonUserName, "
                                            "LogonPassword, NumOfThreads, FileTypesToBeIndexedMode, "
                                            "FileTypesToBeIndexedList, ComputersToBeIndexedMode, "
                                            "ComputersToBeIndexedList, SharedFoldersToBeIndexed, "
                                            "FoldersToBeIndexedMode, FoldersToBeIndexedList, CompleteCrawlInterval, "
                                            "CompleteCrawlMultiplier, IncrementalCrawlInterval, "
                                            "IncrementalCrawlMultiplier, PersistenceInterval, PersistenceMultiplier, "
                                            "PingMethod, PingInterval, PingTimeOut, PingRetries"},
        {{"getevents", "--skip", "-1"}, "--skip takes a number from 0 to 2147483647, not '-1'"},
        {{"getevents", "--all=yes"}, "--all takes no value"},
        {{"getevents", "--bogus"}, "unknown option '--bogus'"},
    };
    // A parse that raises nothing is reported as a failure with the expected message.
    for (const TCase& c : cases) {
        try {
            ParseCtlToolArguments(c.Arguments);
            ADD_FAILURE() << c.Message << ": nothing raised";
        } catch (const EUsageError& error) {
            EXPECT_EQ(error.what(), c.Message);
        }
    }
    // "-h" alone is accepted and sets Help.
    const TCtlToolOptions help = ParseCtlToolArguments({"-h"});
    EXPECT_TRUE(help.Help);
    std::ostringstream out;
    std::ostringstream err;
    // RunCtlTool turns the same usage error into kExitUsage and adds the hint to use --help.
    EXPECT_EQ(RunCtlTool({"GetConfig"}, out, err), kExitUsage);
    EXPECT_EQ(err.str(), "findlark-ctl: unknown command 'GetConfig'\nTry 'findlark-ctl --help'.\n");
}

}  // namespace
}  // namespace findlark::tools
