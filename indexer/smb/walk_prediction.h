#pragma once
// What a crawl will ask the helper for next. A host browser walks a share depth
// first, one listing per folder, in the order the server lists the entries; so once
// a folder is listed, its first subfolder is the likely next request, and after a
// folder without subfolders the next sibling of the nearest folder that has one left.
// The helper lists that folder while the browser writes the previous one into the
// index. Folders the browser leaves out (its filters) only make a guess wrong.

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace findlark::indexer {

// A folder as the request names it: computer, share, then the folders below.
using TFolderPath = std::vector<std::string>;

class TWalkPrediction {
public:
    // A listing was asked for: everything the walk had left before it in the folders
    // above it was skipped.
    void Requested(const TFolderPath& path);
    // The folder was listed with these subfolders, in the server's order.
    void Listed(const TFolderPath& path, std::vector<std::string> subfolders);
    // Anything else was asked for: the walk starts over.
    void Reset() { FStack.clear(); }
    // The folder the walk will most likely ask for next.
    std::optional<TFolderPath> Next();

private:
    struct TFrame {
        TFolderPath Path;
        std::deque<std::string> Left;
    };
    std::vector<TFrame> FStack;
};

}  // namespace findlark::indexer
