/*
 * Wraps posix_spawn's file actions and attributes so each is destroyed with its owner. The
 * attributes reset the child's signal mask and every signal's action, and can give the child a
 * process group of its own.
 */
#include "platform/spawn.h"

#include <csignal>

#include "platform/errors.h"

namespace findlark {

TSpawnActions::TSpawnActions() { Check(::posix_spawn_file_actions_init(&FActions)); }

TSpawnActions::~TSpawnActions() { ::posix_spawn_file_actions_destroy(&FActions); }

void TSpawnActions::Check(int error) {
    if (error != 0) RaiseOSError(error);
}

TSpawnAttributes::TSpawnAttributes(bool ownGroup) {
    TSpawnActions::Check(::posix_spawnattr_init(&FAttributes));
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The flags are gathered and set in one call at the end, since posix_spawnattr_setflags
    // replaces the whole set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    int error = ::posix_spawnattr_setsigmask(&FAttributes, &none);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(&FAttributes, &all);
    if (error == 0 && ownGroup) {
        error = ::posix_spawnattr_setpgroup(&FAttributes, 0);
        flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
    }
    if (error == 0) error = ::posix_spawnattr_setflags(&FAttributes, flags);
    // The destructor does not run when a constructor raises, so the attributes are destroyed here
    // before raising.
    if (error != 0) {
        ::posix_spawnattr_destroy(&FAttributes);
        RaiseOSError(error);
    }
}

TSpawnAttributes::~TSpawnAttributes() { ::posix_spawnattr_destroy(&FAttributes); }

}  // namespace findlark
