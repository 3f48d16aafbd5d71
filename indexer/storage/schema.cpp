/*
 * Creates the index database with its domain, generators, tables, index and procedures when the
 * database file is absent. CreateDatabaseIfMissing returns at once if the file exists. Otherwise
 * it issues CREATE DATABASE built from the configured path and credentials, then runs the schema
 * statements in array order inside one unit of work.
 */
#include "indexer/storage/schema.h"

#include <sys/stat.h>

#include <string>

#include "indexer/database/database.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/storage/connection.h"

namespace findlark::indexer {
namespace {

// Bytes per page, fixed when the database is created.
constexpr int kPageSize = 4096;

// BOOLEAN is a reserved word of the engine (it has a native Boolean type), so the
// domain's name is quoted; it stays a SMALLINT of 0 and 1, and every statement that
// compares or writes ALIVE with 0 and 1 works unchanged.
const char* const kSchema[] = {
    "CREATE DOMAIN \"BOOLEAN\" AS\nSMALLINT\nDEFAULT 1\nNOT NULL\nCHECK (VALUE IN (0,1));",
    "CREATE GENERATOR GEN_FOLDERS_ID;",
    "CREATE GENERATOR GEN_HOSTS_ID;",
    "CREATE TABLE EVENTLOG (\nTS TIMESTAMP,\nMSG VARCHAR(255),\nMSG_TYPE  SMALLINT);",
    "CREATE TABLE HOSTS (\nID INTEGER NOT NULL,\nHOST_NAME VARCHAR(32) NOT NULL,\n"
    "LAST_SCAN TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,\nALIVE \"BOOLEAN\" NOT NULL,\nPRIMARY KEY (ID)\n);",
    "CREATE TABLE FOLDERS (\nHOST_ID INTEGER NOT NULL,\nID INTEGER NOT NULL,\nNAME VARCHAR(256) NOT NULL,\n"
    "PARENT_ID  INTEGER,\nPRIMARY KEY (ID),\nFOREIGN KEY (PARENT_ID) REFERENCES FOLDERS (ID)\n"
    "ON DELETE CASCADE ON UPDATE CASCADE,\nFOREIGN KEY (HOST_ID) REFERENCES HOSTS (ID)\n"
    "ON DELETE CASCADE ON UPDATE CASCADE\n);",
    "CREATE TABLE FILES (\nFOLDER_ID INTEGER NOT NULL,\nFILE_NAME VARCHAR(256) NOT NULL,\n"
    "FILE_EXTN VARCHAR(4) NOT NULL,\nFILE_SIZE BIGINT NOT NULL,\nFILE_DATE TIMESTAMP NOT NULL,\n"
    "FILE_ATTRS INTEGER NOT NULL,\nFOREIGN KEY (FOLDER_ID) REFERENCES FOLDERS (ID)\n"
    "ON DELETE CASCADE ON UPDATE CASCADE\n);",
    "CREATE INDEX FILES_IDX_EXTN ON FILES (FILE_EXTN);",
    "CREATE PROCEDURE GET_FULL_PATH (\nID INTEGER)\nRETURNS (\nFULL_PATH VARCHAR(2048))\nAS\n"
    "DECLARE VARIABLE DID INTEGER;\nDECLARE VARIABLE OID INTEGER;\nDECLARE VARIABLE NAME VARCHAR(256);\n"
    "BEGIN\nFULL_PATH = '';\nWHILE (:ID IS NOT NULL) DO\nBEGIN\nSELECT F.ID, F.PARENT_ID, F.NAME\n"
    "FROM FOLDERS F\nWHERE F.ID = :ID\nINTO :DID, :OID, :NAME;\nID = :OID;\n"
    "FULL_PATH = :NAME|| '\\' || FULL_PATH;\nEND\nSUSPEND;\nEND;",
    "CREATE PROCEDURE GET_FULL_PATH_WITH_HOST (\nID INTEGER)\nRETURNS (\nFULL_PATH VARCHAR(2048))\nAS\n"
    "DECLARE VARIABLE HOST_NAME VARCHAR(32);\nDECLARE VARIABLE HOST_ID INTEGER;\nDECLARE VARIABLE DID INTEGER;\n"
    "DECLARE VARIABLE OID INTEGER;\nDECLARE VARIABLE NAME VARCHAR(256);\nBEGIN\nFULL_PATH = '';\n"
    "WHILE (:ID IS NOT NULL) DO\nBEGIN\nSELECT F.HOST_ID, F.ID, F.PARENT_ID, F.NAME\nFROM FOLDERS F\n"
    "WHERE F.ID = :ID\nINTO :HOST_ID, :DID, :OID, :NAME;\nID = :OID;\n"
    "FULL_PATH = :NAME || '\\' || FULL_PATH;\nEND\nSELECT HOST_NAME FROM HOSTS\n"
    "WHERE ID= :HOST_ID INTO :HOST_NAME;\nFULL_PATH = :HOST_NAME || '\\' || FULL_PATH;\nSUSPEND;\nEND;",
};

// A text inside single quotes of an SQL statement, its quotes doubled.
std::string SqlQuoted(const std::string& text) {
    // Each single quote is doubled; for example, it's becomes 'it''s'.
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

}  // namespace

void CreateDatabaseIfMissing(const TDBConnection& connection) {
    db::TDatabase database(ConnectionParams(connection));
    // Only a successful stat skips creation. Any stat failure, including a missing folder or no
    // permission, leads to a creation attempt.
    struct stat info{};
    if (::stat(connection.PrimaryDatabase.c_str(), &info) == 0) return;

    // Path, user and password go in as quoted literals because CREATE DATABASE takes no
    // parameters. UTF8 is set both for the connection and as the database's default character set.
    database.CreateDatabase("CREATE DATABASE " + SqlQuoted(connection.PrimaryDatabase) + " USER " +
                            SqlQuoted(connection.UserName) + " PASSWORD " + SqlQuoted(connection.Password) +
                            " SET NAMES 'UTF8' PAGE_SIZE " + std::to_string(kPageSize) +
                            " DEFAULT CHARACTER SET UTF8");
    db::TTransaction transaction(database);
    db::RunUnitOfWork(transaction, [&] {
        // Order matters: the domain and generators come before the tables, HOSTS comes before
        // FOLDERS, which references it and itself, and FOLDERS comes before FILES and the
        // procedures that read it.
        for (const char* text : kSchema) {
            database.ExecuteImmediate(transaction, text);
            // Each statement is committed while the transaction stays open, so the next statement
            // can use the object just created.
            transaction.CommitRetaining();
        }
    });
}

}  // namespace findlark::indexer
