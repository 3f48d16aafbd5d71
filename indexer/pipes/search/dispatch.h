#pragma once
// Serving one search-pipe request: parse it, run the search or browse it asks for on
// the request's own transaction, and write the reply as a compressed value stream.

#include "platform/bytes.h"

namespace pugi {
class xml_document;
}

namespace findlark::db {
class TTransaction;
}

namespace findlark::indexer {

// False when the document has no root element: such a request gets no reply. Errors
// ("Malformed request #1", "Unknown command", parse and database errors) raise.
bool DispatchRequest(const TBytes& request, TBytes& reply, db::TTransaction& transaction);

void ProcessSearch(const pugi::xml_document& request, TBytes& reply, db::TTransaction& transaction);
void ProcessBrowse(const pugi::xml_document& request, TBytes& reply, db::TTransaction& transaction);

}  // namespace findlark::indexer
