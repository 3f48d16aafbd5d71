#pragma once
// Fills an index database with a made-up network of known shape, through the same
// statements and transactions (one per share) as the crawl. Benchmarks measure with
// it; tests of searching and browsing build their fixtures with it.
//
// Computer h (from 1) is "\\PC<hh>" (two digits), alive when h is odd. Each has the
// shares "share1", "share2", ...; each share holds the folders "folder <f>" (from 1),
// each folder the files "<stem>-<h>-<s>-<f>-<n>.<ext>" (n from 1) where stem and
// extension cycle through report.pdf, photo.jpg, notes.txt, song.mp3; a file's size
// is n * 1000 bytes, its time FileDate(n).

#include <cstdint>
#include <string>

#include "shared/common/datetime.h"

namespace findlark::db {
class TDatabase;
}

namespace findlark::indexer {

struct TFillShape {
    int Computers = 1;
    int SharesPerComputer = 1;
    int FoldersPerShare = 100;
    int FilesPerFolder = 99;
};

struct TFillResult {
    std::int64_t Rows = 0;  // computers, folders and files written
    std::int64_t Files = 0;
};

// The stem and extension of file n (from 1).
const char* FillStem(int n);
const char* FillExtension(int n);
// The modification time of file n: 2020-01-01 12:00 plus n days.
TDateTime FillFileDate(int n);

TFillResult FillIndex(db::TDatabase& database, const TFillShape& shape);

}  // namespace findlark::indexer
