#pragma once
// The statements with which a host browser writes a computer's shares, folders and
// files into the index.

namespace findlark::indexer {

inline constexpr const char* kNextIdSql = "SELECT GEN_ID(%s, 1) FROM RDB$DATABASE";
inline constexpr const char* kDeleteHostSql = "DELETE FROM HOSTS WHERE HOST_NAME = :HOST_NAME";
inline constexpr const char* kCountHostSql = "SELECT COUNT(*) FROM HOSTS WHERE HOST_NAME = :HOST_NAME";
inline constexpr const char* kInsertHostSql = "INSERT INTO HOSTS (ID, HOST_NAME, ALIVE) VALUES (:ID, :HOST_NAME, 1)";
inline constexpr const char* kInsertFolderSql =
    "INSERT INTO FOLDERS (HOST_ID, ID, NAME, PARENT_ID) VALUES (:HOST_ID, :ID, :NAME, :PARENT_ID)";
inline constexpr const char* kInsertFileSql =
    "INSERT INTO FILES (FOLDER_ID, FILE_NAME, FILE_SIZE, FILE_ATTRS, FILE_EXTN, FILE_DATE) VALUES (:FOLDER_ID, "
    ":FILE_NAME, :FILE_SIZE, :ATTRS, UPPER(:FILE_EXTN), :FILE_DATE)";

}  // namespace findlark::indexer
