#include "platform/thread.h"

#include "platform/errors.h"

#include <future>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace findlark {
namespace {

using namespace std::chrono_literals;

// Sleeps far longer than any test may take until it is terminated, so a sleep that
// does not wake on Terminate hangs the test instead of passing by luck.
class TSleeper : public TThread {
public:
    std::atomic<bool> FWoke{false};

protected:
    void Execute() override {
        const bool slept = SleepUnlessTerminated(24h);
        FWoke = !slept && Terminated();
        SetReturnValue(Terminated() ? 1 : 0);
    }
};

TEST(Thread, TerminateWakesSleepAndWaitForGivesReturnValue) {
    TSleeper thread;
    EXPECT_FALSE(thread.Started());
    EXPECT_THROW(thread.WaitFor(), Exception);
    thread.Start();
    EXPECT_THROW(thread.Start(), Exception);
    thread.Terminate();
    EXPECT_EQ(thread.WaitFor(), 1);
    EXPECT_EQ(thread.WaitFor(), 1);  // waiting again is harmless
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(thread.FWoke);
    EXPECT_FALSE(thread.FatalException());
}

TEST(Thread, OwnedPointerTerminatesAndWaits) {
    auto thread = StartThread<TSleeper>();
    thread.reset();  // would hang if the deleter did not terminate
    SUCCEED();
}

class TFailing : public TThread {
protected:
    void Execute() override { throw EConvertError("bad"); }
};

TEST(Thread, ExceptionEscapingExecuteIsKept) {
    TFailing thread;
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EConvertError);
}

// Reports its own destruction, which happens on its own thread.
class TSelfFreeing : public TThread {
public:
    TSelfFreeing(std::promise<int>& done, std::future<void> go) : FDone(done), FGo(std::move(go)) {}
    ~TSelfFreeing() override { FDone.set_value(FValue); }

protected:
    void Execute() override {
        FGo.wait();
        FValue = 42;
    }

private:
    std::promise<int>& FDone;
    std::future<void> FGo;
    int FValue = 0;
};

TEST(Thread, FreeOnTerminateDeletesItself) {
    std::promise<int> done;
    std::promise<void> go;
    auto thread = std::make_unique<TSelfFreeing>(done, go.get_future());
    thread->SetFreeOnTerminate(true);
    EXPECT_THROW(thread->WaitFor(), Exception);
    thread->Start();
    EXPECT_THROW(thread->SetFreeOnTerminate(false), Exception);
    static_cast<void>(thread.release());
    go.set_value();
    EXPECT_EQ(done.get_future().get(), 42);

    std::promise<int> done2;
    std::promise<void> go2;
    go2.set_value();
    StartFreeThread<TSelfFreeing>(done2, go2.get_future());
    EXPECT_EQ(done2.get_future().get(), 42);
}

// Decides inside its body whether it frees itself, as a thread does that is handed
// over to nobody once its work is done.
class TLateSelfFreeing : public TThread {
public:
    TLateSelfFreeing(bool freeItself, std::promise<void>& deleted) : FFreeItself(freeItself), FDeleted(deleted) {}
    ~TLateSelfFreeing() override { FDeleted.set_value(); }

protected:
    void Execute() override {
        if (FFreeItself) SetFreeOnTerminate(true);
    }

private:
    bool FFreeItself;
    std::promise<void>& FDeleted;
};

TEST(Thread, BodyMayDecideToFreeItself) {
    std::promise<void> deleted;
    auto thread = std::make_unique<TLateSelfFreeing>(true, deleted);
    thread->Start();
    static_cast<void>(thread.release());
    EXPECT_EQ(deleted.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    std::promise<void> kept;
    auto owned = StartThread<TLateSelfFreeing>(false, kept);
    owned->WaitFor();
    EXPECT_NE(kept.get_future().wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    EXPECT_THROW(owned->SetFreeOnTerminate(true), Exception);  // not from another thread
}

class TLowPriority : public TThread {
public:
    int FNice = -100;

protected:
    void Execute() override {
        SetLowestThreadPriority();
        errno = 0;
        FNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    }
};

TEST(Thread, LowestPriorityAffectsCallingThreadOnly) {
    const int before = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    TLowPriority thread;
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.FNice, 19);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), before);
}

}  // namespace
}  // namespace findlark
