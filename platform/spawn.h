#pragma once
// posix_spawn's file actions and attributes, released on every way out. Children
// start with no signal blocked and every signal's action at its default, whatever the
// parent blocked or ignored (services block their stop signals in every thread).

#include <spawn.h>

namespace findlark {

class TSpawnActions {
public:
    TSpawnActions();
    ~TSpawnActions();
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;

    posix_spawn_file_actions_t* Get() noexcept { return &FActions; }
    // Raises EOSError for a failing posix_spawn_file_actions_* call.
    static void Check(int error);

private:
    posix_spawn_file_actions_t FActions;
};

class TSpawnAttributes {
public:
    // With ownGroup the child leads a process group of its own.
    explicit TSpawnAttributes(bool ownGroup = false);
    ~TSpawnAttributes();
    TSpawnAttributes(const TSpawnAttributes&) = delete;
    TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const noexcept { return &FAttributes; }

private:
    posix_spawnattr_t FAttributes;
};

}  // namespace findlark
