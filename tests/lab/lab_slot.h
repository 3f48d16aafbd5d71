#pragma once
// The number that keeps labs running at the same time apart: lab N owns the subnet
// 10.200.N.0/24 and every namespace whose name begins with "fllabN-". A slot is an
// exclusive flock on /run/lock/findlark-lab/slot-N, so the kernel frees it when its
// holder dies however it dies; the file holds the holder's lab folder, which tells the
// next holder what a crashed run left behind. A released slot removes its file (and
// the folder when it is empty), so nothing stays on the machine.

#include <string>

namespace findlark::lab {

class TLabSlot {
public:
    static constexpr int kCount = 64;

    TLabSlot();  // claims the lowest free slot; raises when all are taken
    ~TLabSlot();
    TLabSlot(const TLabSlot&) = delete;
    TLabSlot& operator=(const TLabSlot&) = delete;

    int Number() const noexcept { return FNumber; }
    // What the slot's file held when it was claimed: the folder of a lab that ended
    // without releasing the slot, or empty.
    const std::string& PreviousFolder() const noexcept { return FPreviousFolder; }
    // Records the folder of the lab that now holds the slot.
    void RecordFolder(const std::string& folder);

    // Where the slot files lie.
    static std::string LockFolder();

private:
    bool TryClaim(int number);

    int FNumber = -1;
    int FFile = -1;
    std::string FPath;
    std::string FPreviousFolder;
};

}  // namespace findlark::lab
