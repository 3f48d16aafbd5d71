/*
 * Puts the generator name in place of "%s" once. Each Next opens the query, reads its single value
 * and closes it for reuse.
 */
#include "indexer/crawl/id_generator.h"

#include "indexer/crawl/index_statements.h"

namespace findlark::indexer {

TIdGenerator::TIdGenerator(db::TTransaction& transaction, const std::string& generator) : FQuery(transaction) {
    std::string sql = kNextIdSql;
    sql.replace(sql.find("%s"), 2, generator);
    FQuery.SetSQL(sql);
}

std::int32_t TIdGenerator::Next() {
    FQuery.Open();
    const std::int32_t id = FQuery.AsInteger(0);
    FQuery.Close();
    return id;
}

}  // namespace findlark::indexer
