#pragma once
// A statement of one transaction with named parameters (":NAME"), prepared once and
// executed with new values as often as needed, and a forward cursor over its rows.
// The buffers for parameters and fields are laid out from the statement's own
// metadata, so every column type the engine describes is converted here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/database/sql_params.h"

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace findlark::db {

class TTransaction;

class TQuery {
public:
    explicit TQuery(TTransaction& transaction);
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    // The statement text as lines (joined with line breaks); changing it unprepares.
    void SetSQL(std::string_view text);
    void ClearSQL();
    void AddSQL(std::string_view line);
    std::string SQL() const;

    // Prepares on the transaction's connection; the transaction must be active.
    void Prepare();
    bool Prepared() const noexcept { return FStatement != nullptr; }

    // Parameter values by name; a parameter never set is NULL. Values are converted
    // to the type the engine describes; a text too long for its parameter raises.
    void SetString(std::string_view name, std::string_view value);
    void SetInteger(std::string_view name, std::int32_t value);
    void SetInt64(std::string_view name, std::int64_t value);
    void SetDateTime(std::string_view name, double value);
    void SetNull(std::string_view name);

    // Runs a statement without a cursor (prepares it first when needed).
    void Execute();
    // Opens the cursor of a select statement and fetches its first row.
    void Open();
    bool Eof() const noexcept { return FEof; }
    void Next();
    void Close();
    // Rows changed by the last Execute.
    std::uint64_t RowsAffected();

    std::size_t FieldCount() const;
    std::size_t FieldIndex(std::string_view name) const;  // raises when unknown
    bool IsNull(std::size_t field) const;
    std::string AsString(std::size_t field) const;
    std::int32_t AsInteger(std::size_t field) const;
    std::int64_t AsInt64(std::size_t field) const;
    double AsDateTime(std::size_t field) const;

private:
    struct TColumn {
        unsigned Type = 0;
        int Scale = 0;
        unsigned Length = 0;
        unsigned Offset = 0;
        unsigned NullOffset = 0;
        std::string Name;
    };

    void Unprepare();
    std::vector<std::size_t> PositionsOf(std::string_view name);
    void SetText(const TColumn& column, std::string_view value);
    void SetNumber(const TColumn& column, std::int64_t value);
    void MarkNotNull(const TColumn& column);
    const TColumn& Field(std::size_t field) const;
    void Fetch();

    TTransaction& FTransaction;
    std::vector<std::string> FLines;
    TPositionalSql FPositional;
    Firebird::IStatement* FStatement = nullptr;
    Firebird::IMessageMetadata* FInMeta = nullptr;
    Firebird::IMessageMetadata* FOutMeta = nullptr;
    Firebird::IResultSet* FCursor = nullptr;
    std::vector<TColumn> FParams;
    std::vector<TColumn> FFields;
    std::vector<unsigned char> FInBuffer;
    std::vector<unsigned char> FOutBuffer;
    bool FEof = true;
    bool FIsSelect = false;
};

}  // namespace findlark::db
