/*
 * Keeps a stack of frames, one per listed folder on the current path, each holding the subfolders
 * not yet requested. Listed pushes a frame, and Requested trims the matching parent's list through
 * the asked name. Next drops exhausted frames and predicts the top frame's next subfolder.
 */
#include "indexer/smb/walk_prediction.h"

#include <algorithm>

namespace findlark::indexer {

void TWalkPrediction::Requested(const TFolderPath& path) {
    if (path.empty()) {
        FStack.clear();
        return;
    }
    const TFolderPath parent(path.begin(), path.end() - 1);
    while (!FStack.empty()) {
        TFrame& frame = FStack.back();
        const auto left = std::find(frame.Left.begin(), frame.Left.end(), path.back());
        if (frame.Path == parent && left != frame.Left.end()) {
            // This erases the asked name and every sibling before it, since a depth-first walk
            // never goes back to them.
            frame.Left.erase(frame.Left.begin(), left + 1);
            return;
        }
        // If no frame holds the name under its parent, the stack ends up empty and nothing is
        // predicted until the next listing.
        FStack.pop_back();
    }
}

void TWalkPrediction::Listed(const TFolderPath& path, std::vector<std::string> subfolders) {
    FStack.push_back({path, std::deque<std::string>(subfolders.begin(), subfolders.end())});
}

std::optional<TFolderPath> TWalkPrediction::Next() {
    while (!FStack.empty()) {
        const TFrame& frame = FStack.back();
        if (!frame.Left.empty()) {
            TFolderPath next = frame.Path;
            next.push_back(frame.Left.front());
            return next;
        }
        FStack.pop_back();
    }
    return std::nullopt;
}

}  // namespace findlark::indexer
