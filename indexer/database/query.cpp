/*
 * Runs one SQL statement with named parameters inside a given transaction. The text is kept as
 * lines. Prepare turns it into positional form, prepares it, and builds a column list and message
 * buffer for parameters and results from the engine's metadata. Setters write values straight into
 * the input buffer at each parameter's offset, and Execute or Open send that buffer. Each fetch
 * overwrites the output buffer that the As* readers decode. Changing the text unprepares the
 * statement, and the next use prepares it again.
 */
#include "indexer/database/query.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "indexer/database/client_library.h"
#include "indexer/database/database.h"
#include "indexer/database/timestamp.h"
#include "indexer/database/transaction.h"

namespace findlark::db {
namespace {

constexpr unsigned kDialect = 3;

// The lowest bit of an SQL type flags a nullable column. Clearing it lets one case serve both, so
// SQL_VARYING + 1 is handled as SQL_VARYING.
unsigned BaseType(unsigned type) { return type & ~1u; }

template <typename T>
T Load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Store(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Called with the negated scale: a scale of -2 gives 100.
std::int64_t Pow10(int exponent) {
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i) result *= 10;
    return result;
}

// Parameter and field names compare without regard to ASCII case only.
std::string UpperAscii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return result;
}

std::int64_t ParseInt64(std::string_view text) {
    // The whole text must be a number: "12" passes, while "12x", " 12", "+12" and "" raise
    // EDatabaseError.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw EDatabaseError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

std::int64_t CheckedRange(std::int64_t value, std::int64_t low, std::int64_t high) {
    if (value < low || value > high) throw EDatabaseError("Integer value out of range: " + std::to_string(value));
    return value;
}

}  // namespace

TQuery::TQuery(TTransaction& transaction) : FTransaction(transaction) {}

TQuery::~TQuery() {
    try {
        Unprepare();
    } catch (...) {
        // The connection is gone; its statements went with it.
    }
}

void TQuery::SetSQL(std::string_view text) {
    // Any change of the text drops the prepared statement, so the next use prepares the new text.
    Unprepare();
    FLines.assign(1, std::string(text));
}

void TQuery::ClearSQL() {
    Unprepare();
    FLines.clear();
}

void TQuery::AddSQL(std::string_view line) {
    Unprepare();
    FLines.emplace_back(line);
}

std::string TQuery::SQL() const {
    std::string text;
    for (const std::string& line : FLines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

void TQuery::Prepare() {
    // An already prepared statement is kept, along with any parameter values set since.
    if (FStatement != nullptr) return;
    FPositional = ToPositionalSql(SQL());
    TDatabase& database = FTransaction.Database();
    Firebird::IAttachment* attachment = database.Attachment();
    TStatus& status = database.Status();
    // A statement may be prepared once and then run in many later transactions; when
    // none is active, a short read-only one of its own serves the preparation.
    TStatus ownStatus(database.Library());
    Firebird::ITransaction* own = nullptr;
    if (!FTransaction.InTransaction()) {
        static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                            isc_tpb_rec_version};
        own = attachment->startTransaction(ownStatus(), sizeof tpb, tpb);
        ownStatus.Check();
    }
    FStatement = attachment->prepare(status(), own != nullptr ? own : FTransaction.Handle(),
                                     static_cast<unsigned>(FPositional.Text.size()), FPositional.Text.c_str(),
                                     kDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    if (own != nullptr) {
        Firebird::CheckStatusWrapper* wrapper = ownStatus();
        own->commit(wrapper);
        if (wrapper->getState() & Firebird::IStatus::STATE_ERRORS) own->release();
    }
    // Checked only after the own transaction has ended, so a failed prepare does not leave it
    // open.
    status.Check();
    try {
        const unsigned type = FStatement->getType(status());
        status.Check();
        // Select statements run through Open and a cursor; all others run through Execute.
        FIsSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;

        auto describe = [&](Firebird::IMessageMetadata*& meta, bool input, std::vector<TColumn>& columns,
                            std::vector<unsigned char>& buffer) {
            meta = input ? FStatement->getInputMetadata(status()) : FStatement->getOutputMetadata(status());
            status.Check();
            const unsigned count = meta->getCount(status());
            status.Check();
            columns.clear();
            for (unsigned i = 0; i < count; ++i) {
                TColumn column;
                column.Type = BaseType(meta->getType(status(), i));
                column.Scale = meta->getScale(status(), i);
                column.Length = meta->getLength(status(), i);
                column.Offset = meta->getOffset(status(), i);
                column.NullOffset = meta->getNullOffset(status(), i);
                const char* alias = meta->getAlias(status(), i);
                status.Check();
                column.Name = alias != nullptr ? alias : "";
                columns.push_back(column);
            }
            buffer.assign(meta->getMessageLength(status()), 0);
            status.Check();
            // Every indicator starts at -1. A parameter never set is sent as NULL, and a field
            // reads as NULL before the first fetch.
            for (const TColumn& column : columns) Store<std::int16_t>(buffer.data() + column.NullOffset, -1);
        };
        describe(FInMeta, true, FParams, FInBuffer);
        describe(FOutMeta, false, FFields, FOutBuffer);
        // PositionsOf indexes FParams with positions taken from the names, so the engine's
        // parameter count must match them.
        if (FParams.size() != FPositional.Names.size())
            throw EDatabaseError("The statement has " + std::to_string(FParams.size()) +
                                 " parameters but names " + std::to_string(FPositional.Names.size()));
    } catch (...) {
        // A failure leaves nothing half-prepared: the statement and metadata are freed, then the
        // error is passed on.
        Unprepare();
        throw;
    }
}

void TQuery::Unprepare() {
    // The cursor belongs to the statement, so it is closed first.
    Close();
    // The status is fetched only when a statement exists, so unpreparing a query that was never
    // prepared does not load the client library.
    TStatus* status = FStatement != nullptr ? &FTransaction.Database().Status() : nullptr;
    if (FInMeta != nullptr) FInMeta->release();
    if (FOutMeta != nullptr) FOutMeta->release();
    FInMeta = FOutMeta = nullptr;
    if (FStatement != nullptr) {
        Firebird::CheckStatusWrapper* wrapper = (*status)();
        FStatement->free(wrapper);
        // When free fails, the handle is still released.
        if (wrapper->getState() & Firebird::IStatus::STATE_ERRORS) FStatement->release();
        FStatement = nullptr;
    }
    FParams.clear();
    FFields.clear();
}

std::vector<std::size_t> TQuery::PositionsOf(std::string_view name) {
    Prepare();
    // A name may appear several times in the text. The list holds every position and the setters
    // fill each, so ":ID" used twice gets the value in both places.
    const auto found = FPositional.Positions.find(UpperAscii(name));
    if (found == FPositional.Positions.end())
        throw EDatabaseError("Unknown parameter '" + std::string(name) + "'");
    return found->second;
}

void TQuery::MarkNotNull(const TColumn& column) { Store<std::int16_t>(FInBuffer.data() + column.NullOffset, 0); }

void TQuery::SetText(const TColumn& column, std::string_view value) {
    unsigned char* at = FInBuffer.data() + column.Offset;
    switch (column.Type) {
        case SQL_VARYING:
            // Length is the column's size in bytes. A VARCHAR value is stored as a two-byte count
            // followed by the bytes.
            if (value.size() > column.Length)
                throw EDatabaseError("String too long for its column (" + std::to_string(value.size()) +
                                     " bytes, at most " + std::to_string(column.Length) + ")");
            Store<std::uint16_t>(at, static_cast<std::uint16_t>(value.size()));
            std::memcpy(at + 2, value.data(), value.size());
            break;
        case SQL_TEXT:
            if (value.size() > column.Length)
                throw EDatabaseError("String too long for its column (" + std::to_string(value.size()) +
                                     " bytes, at most " + std::to_string(column.Length) + ")");
            // CHAR values are padded with blanks: "ab" into a column of length 5 becomes "ab   ".
            std::memset(at, ' ', column.Length);
            std::memcpy(at, value.data(), value.size());
            break;
        default:
            // Other types take the text as a whole integer and go through SetNumber.
            SetNumber(column, ParseInt64(value));
            return;
    }
    MarkNotNull(column);
}

void TQuery::SetNumber(const TColumn& column, std::int64_t value) {
    unsigned char* at = FInBuffer.data() + column.Offset;
    // Example: 12 into a column of scale -2 is stored as 1200, which the engine reads as 12.00. A
    // value that would overflow when multiplied raises instead.
    if (column.Scale < 0) {
        const std::int64_t factor = Pow10(-column.Scale);
        if (value > std::numeric_limits<std::int64_t>::max() / factor ||
            value < std::numeric_limits<std::int64_t>::min() / factor)
            throw EDatabaseError("Integer value out of range: " + std::to_string(value));
        value *= factor;
    }
    switch (column.Type) {
        case SQL_SHORT:
            // Narrow columns are range-checked: 40000 into a SMALLINT raises.
            Store(at, static_cast<std::int16_t>(CheckedRange(value, INT16_MIN, INT16_MAX)));
            break;
        case SQL_LONG:
            Store(at, static_cast<std::int32_t>(CheckedRange(value, INT32_MIN, INT32_MAX)));
            break;
        case SQL_INT64:
            Store(at, value);
            break;
        case SQL_BOOLEAN:
            Store<FB_BOOLEAN>(at, value != 0 ? FB_TRUE : FB_FALSE);
            break;
        case SQL_DOUBLE:
            Store(at, static_cast<double>(value));
            break;
        case SQL_FLOAT:
            Store(at, static_cast<float>(value));
            break;
        case SQL_VARYING:
        case SQL_TEXT:
            // Text columns get the decimal digits, so 42 is stored as "42".
            SetText(column, std::to_string(value));
            return;
        default:
            throw EDatabaseError("A number cannot be assigned to a parameter of type " + std::to_string(column.Type));
    }
    MarkNotNull(column);
}

void TQuery::SetString(std::string_view name, std::string_view value) {
    for (std::size_t position : PositionsOf(name)) SetText(FParams[position], value);
}

void TQuery::SetInteger(std::string_view name, std::int32_t value) { SetInt64(name, value); }

void TQuery::SetInt64(std::string_view name, std::int64_t value) {
    for (std::size_t position : PositionsOf(name)) SetNumber(FParams[position], value);
}

void TQuery::SetDateTime(std::string_view name, double value) {
    // Converted once and reused for every position of the name.
    const TEngineTimestamp stamp = ToEngineTimestamp(value);
    for (std::size_t position : PositionsOf(name)) {
        const TColumn& column = FParams[position];
        unsigned char* at = FInBuffer.data() + column.Offset;
        switch (column.Type) {
            case SQL_TIMESTAMP:
                Store<ISC_TIMESTAMP>(at, ISC_TIMESTAMP{stamp.Date, stamp.Time});
                break;
            case SQL_TYPE_DATE:
                // DATE columns take only the date part, and TIME columns only the time of day.
                Store<ISC_DATE>(at, stamp.Date);
                break;
            case SQL_TYPE_TIME:
                Store<ISC_TIME>(at, stamp.Time);
                break;
            default:
                throw EDatabaseError("A date cannot be assigned to parameter '" + std::string(name) + "'");
        }
        MarkNotNull(column);
    }
}

void TQuery::SetNull(std::string_view name) {
    // Only the indicator changes; the data bytes keep whatever was there.
    for (std::size_t position : PositionsOf(name))
        Store<std::int16_t>(FInBuffer.data() + FParams[position].NullOffset, -1);
}

void TQuery::Execute() {
    Prepare();
    if (FIsSelect) throw EDatabaseError("A select statement is run with Open");
    TStatus& status = FTransaction.Database().Status();
    // When the statement returns a row through Execute, its values land in the output buffer for
    // the As* readers.
    const bool hasOutput = !FFields.empty();
    FStatement->execute(status(), FTransaction.Handle(), FInMeta, FInBuffer.data(), hasOutput ? FOutMeta : nullptr,
                        hasOutput ? FOutBuffer.data() : nullptr);
    status.Check();
}

void TQuery::Open() {
    Prepare();
    // Reopening first closes any cursor left from an earlier run.
    Close();
    TStatus& status = FTransaction.Database().Status();
    FCursor = FStatement->openCursor(status(), FTransaction.Handle(), FInMeta, FInBuffer.data(), FOutMeta, 0);
    status.Check();
    // The first row is fetched at once, so right after Open the fields hold row one, or FEof is
    // set for an empty result.
    Fetch();
}

void TQuery::Next() {
    if (FCursor == nullptr || FEof) return;
    Fetch();
}

void TQuery::Fetch() {
    TStatus& status = FTransaction.Database().Status();
    const int result = FCursor->fetchNext(status(), FOutBuffer.data());
    status.Check();
    // Any result other than RESULT_OK, such as no more data, marks the end.
    FEof = result != Firebird::IStatus::RESULT_OK;
}

void TQuery::Close() {
    // Set before the cursor check, so a closed query always reads as being at its end.
    FEof = true;
    if (FCursor == nullptr) return;
    Firebird::CheckStatusWrapper* wrapper = FTransaction.Database().Status()();
    FCursor->close(wrapper);
    if (wrapper->getState() & Firebird::IStatus::STATE_ERRORS) FCursor->release();
    FCursor = nullptr;
}

std::uint64_t TQuery::RowsAffected() {
    if (FStatement == nullptr) return 0;
    TStatus& status = FTransaction.Database().Status();
    const ISC_UINT64 rows = FStatement->getAffectedRecords(status());
    status.Check();
    return rows;
}

std::size_t TQuery::FieldCount() const { return FFields.size(); }

std::size_t TQuery::FieldIndex(std::string_view name) const {
    const std::string wanted = UpperAscii(name);
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (UpperAscii(FFields[i].Name) == wanted) return i;
    throw EDatabaseError("Unknown field '" + std::string(name) + "'");
}

const TQuery::TColumn& TQuery::Field(std::size_t field) const {
    if (field >= FFields.size()) throw EDatabaseError("Field index out of range: " + std::to_string(field));
    return FFields[field];
}

bool TQuery::IsNull(std::size_t field) const {
    const TColumn& column = Field(field);
    return Load<std::int16_t>(FOutBuffer.data() + column.NullOffset) != 0;
}

std::string TQuery::AsString(std::size_t field) const {
    if (IsNull(field)) return {};
    const TColumn& column = Field(field);
    const unsigned char* at = FOutBuffer.data() + column.Offset;
    switch (column.Type) {
        case SQL_VARYING:
            return std::string(reinterpret_cast<const char*>(at + 2), Load<std::uint16_t>(at));
        case SQL_TEXT: {
            std::string text(reinterpret_cast<const char*>(at), column.Length);
            // Trailing blanks are dropped: "ab   " gives "ab". An all-blank value gives "", since
            // find_last_not_of returns npos and npos + 1 is 0.
            text.erase(text.find_last_not_of(' ') + 1);
            return text;
        }
        default:
            // Numbers come back as decimal text; other types raise through AsInt64.
            return std::to_string(AsInt64(field));
    }
}

std::int64_t TQuery::AsInt64(std::size_t field) const {
    // NULL reads as 0 here, as "" in AsString and as 0 in AsDateTime.
    if (IsNull(field)) return 0;
    const TColumn& column = Field(field);
    const unsigned char* at = FOutBuffer.data() + column.Offset;
    std::int64_t value = 0;
    switch (column.Type) {
        case SQL_SHORT: value = Load<std::int16_t>(at); break;
        case SQL_LONG: value = Load<std::int32_t>(at); break;
        case SQL_INT64: value = Load<std::int64_t>(at); break;
        case SQL_BOOLEAN: return Load<FB_BOOLEAN>(at) != 0 ? 1 : 0;
        // Floating values are truncated toward zero, so 2.9 gives 2.
        case SQL_DOUBLE: return static_cast<std::int64_t>(Load<double>(at));
        case SQL_FLOAT: return static_cast<std::int64_t>(Load<float>(at));
        case SQL_VARYING:
        case SQL_TEXT: return ParseInt64(AsString(field));
        default: throw EDatabaseError("Field '" + column.Name + "' is not a number");
    }
    // Scaled values lose their fraction: 1299 with scale -2 gives 12.
    if (column.Scale < 0) value /= Pow10(-column.Scale);
    return value;
}

std::int32_t TQuery::AsInteger(std::size_t field) const {
    // Values outside 32 bits raise instead of wrapping.
    return static_cast<std::int32_t>(CheckedRange(AsInt64(field), INT32_MIN, INT32_MAX));
}

double TQuery::AsDateTime(std::size_t field) const {
    if (IsNull(field)) return 0;
    const TColumn& column = Field(field);
    const unsigned char* at = FOutBuffer.data() + column.Offset;
    switch (column.Type) {
        case SQL_TIMESTAMP: {
            const auto stamp = Load<ISC_TIMESTAMP>(at);
            return FromEngineTimestamp({stamp.timestamp_date, stamp.timestamp_time});
        }
        // A DATE reads as midnight of that day.
        case SQL_TYPE_DATE: return FromEngineTimestamp({Load<ISC_DATE>(at), 0});
        // An ISC_TIME counts ten-thousandths of a second, 864000000 of them in a day, so the
        // result is a fraction of a day: 12:00, stored as 432000000, gives 0.5.
        case SQL_TYPE_TIME: return static_cast<double>(Load<ISC_TIME>(at)) / 864000000.0;
        default: throw EDatabaseError("Field '" + column.Name + "' is not a date");
    }
}

}  // namespace findlark::db
