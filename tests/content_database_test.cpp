// The content database: the rows a save registers, read back with SQLite itself, the schema's
// version, journal and constraints, and how long a registration waits for another process's lock.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "Osp/Content/AudioContentInfo.h"
#include "Osp/Content/ContentManager.h"
#include "Osp/Io/File.h"
#include "Osp/Io/Storage.h"
#include "support/DatabaseLockHolder.h"
#include "support/StorageSandbox.h"

using namespace Osp::Base;
using namespace Osp::Content;
using namespace Osp::Io;

namespace {

// Registers small WAV files through a content manager, then opens the same database file over a
// separate SQLite connection, so each check sees what reached the disk and not what the manager
// remembers. The fixture gives each test its own sandbox folder; files are written by host path
// under root_, while the content classes get the matching path that starts at /Media. A row that
// isn't found comes back with id 0 and both numbers -1, so it can't pass for a stored empty file
// of size 0. Managers are built after the sandbox exists and before any direct read, because
// reading never creates the database.
struct Row {
  long long id = 0;
  std::string path, hostPath, type, author, description, keyword, createdAt;
  long long size = -1, durationMs = -1;
};

class ContentDatabaseTest : public ::testing::Test {
 protected:
  // WriteWav opens its files without creating folders, so the sounds folder has to exist before a
  // test body runs. A failed assertion here keeps the body from running at all.
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Make("content"));
    root_ = sandbox_.Root();
    ASSERT_TRUE(File::IsFileExist("/Media/Sounds"));
  }
  // Runs after the test body has returned, so the managers declared there are already destroyed
  // when the folder is removed.
  void TearDown() override { ASSERT_TRUE(sandbox_.Remove()); }

  /// A 22050 Hz mono 16-bit WAV of `samples` samples, laid out as the save command writes it.
  void WriteWav(const std::string& relative, int samples) {
    // The stream closes when the method returns, so the whole file is on disk before a test
    // registers it. The header takes 44 bytes: 10 samples make a file of 64 bytes, whose RIFF size
    // field says 56, the file without its first 8 bytes.
    std::ofstream out(root_ + "/" + relative, std::ios::binary);
    // Writes the low byte first by shifting, which gives the little-endian order WAV needs
    // whatever the host's byte order.
    auto u32 = [&](unsigned v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&](unsigned v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
    out << "RIFF";
    u32(36 + 2 * samples);
    out << "WAVEfmt ";
    u32(16); u16(1); u16(1); u32(22050); u32(44100); u16(2); u16(16);
    out << "data";
    u32(2 * samples);
    for (int i = 0; i < samples; ++i) u16(static_cast<unsigned>(i));
  }

  /// Reads the database file directly, as another program would.
  sqlite3* OpenDirect() {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing database is a failure here and not a new empty file.
    // The caller closes the handle.
    EXPECT_EQ(sqlite3_open_v2((root_ + "/content.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    return db;
  }
  // Returns the first column of the first row as text. SQL NULL becomes an empty string, while a
  // statement that fails or yields no row gives "<error>", so the two can be told apart.
  std::string Scalar(const char* sql) {
    sqlite3* db = OpenDirect();
    sqlite3_stmt* stmt = nullptr;
    std::string value = "<error>";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0) ? sqlite3_column_text(stmt, 0)
                                                                         : reinterpret_cast<const unsigned char*>(""));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
  }
  // Looks the row up by its exact path, bound as a parameter so that quotes or spaces in it need
  // no escaping. The text columns must not be NULL, since each is turned straight into a
  // std::string.
  Row RowFor(const std::string& path) {
    sqlite3* db = OpenDirect();
    sqlite3_stmt* stmt = nullptr;
    Row row;
    sqlite3_prepare_v2(db,
                       "SELECT id, path, host_path, content_type, author, description, keyword, size_bytes,"
                       " duration_ms, created_at FROM content WHERE path = ?1",
                       -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      auto text = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))); };
      row.id = sqlite3_column_int64(stmt, 0);
      row.path = text(1);
      row.hostPath = text(2);
      row.type = text(3);
      row.author = text(4);
      row.description = text(5);
      row.keyword = text(6);
      row.size = sqlite3_column_int64(stmt, 7);
      row.durationMs = sqlite3_column_int64(stmt, 8);
      row.createdAt = text(9);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return row;
  }

  StorageSandbox sandbox_;
  std::string root_;
};

TEST_F(ContentDatabaseTest, ASavedSoundIsRegisteredWithItsMetadata) {
  WriteWav("Media/Sounds/my voice.wav", 33075);  // 1.5 s
  ContentManager manager;
  ASSERT_EQ(manager.Construct(), E_SUCCESS);
  AudioContentInfo info;
  ASSERT_EQ(info.Construct("/Media/Sounds/my voice.wav", "", false), E_SUCCESS);
  result r = E_FAILURE;
  const std::time_t before = std::time(nullptr);
  ContentId id = manager.CreateContent(info, &r);
  ASSERT_EQ(r, E_SUCCESS);
  EXPECT_GT(id, 0);

  Row created = RowFor("/Media/Sounds/my voice.wav");
  EXPECT_EQ(created.id, id);
  EXPECT_EQ(created.author, "");
  EXPECT_EQ(created.type, "audio");
  EXPECT_EQ(created.hostPath, root_ + "/Media/Sounds/my voice.wav");
  // 44 header bytes and 66150 sample bytes, 66194 in all. At 22050 samples a second, 33075 samples
  // last 1500 ms.
  EXPECT_EQ(created.size, 44 + 2 * 33075);
  EXPECT_EQ(created.durationMs, 1500);
  // The stored time ends in Z, so timegm reads it as UTC; mktime would shift it by the machine's
  // time zone. The 5 s allow for a slow run and for the whole-second format.
  std::tm tm = {};
  ASSERT_NE(strptime(created.createdAt.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm), nullptr) << created.createdAt;
  EXPECT_LE(std::abs(static_cast<long long>(timegm(&tm) - before)), 5);

  ASSERT_EQ(info.SetAuthor("Zanifon"), E_SUCCESS);
  ASSERT_EQ(info.SetDescription("Zanifon app"), E_SUCCESS);
  ASSERT_EQ(info.SetKeyword("Zanifon"), E_SUCCESS);
  ASSERT_EQ(manager.UpdateContent(info), E_SUCCESS);
  Row updated = RowFor("/Media/Sounds/my voice.wav");
  EXPECT_EQ(updated.id, id);
  EXPECT_EQ(updated.author, "Zanifon");
  EXPECT_EQ(updated.description, "Zanifon app");
  EXPECT_EQ(updated.keyword, "Zanifon");
  EXPECT_EQ(updated.size, created.size);
}

TEST_F(ContentDatabaseTest, SchemaVersionJournalAndStrictTable) {
  {
    ContentManager manager;
    ASSERT_EQ(manager.Construct(), E_SUCCESS);
    EXPECT_EQ(manager.Construct(), E_INVALID_STATE);
  }
  EXPECT_EQ(Scalar("PRAGMA user_version"), "1");
  // WAL mode is recorded in the database file itself, which is why a fresh connection reports it
  // after the manager has gone.
  EXPECT_EQ(Scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Scalar("SELECT strict FROM pragma_table_list WHERE name = 'content'"), "1");
  // STRICT and the constraints refuse rows the code would never write.
  sqlite3* db = OpenDirect();
  // Only the size is wrong here: an ordinary table would keep 'many' as text in an integer column,
  // a STRICT one refuses it. The next insert has a proper size and differs in its content type
  // alone.
  EXPECT_NE(sqlite3_exec(db,
                         "INSERT INTO content (path, host_path, content_type, size_bytes, duration_ms, created_at)"
                         " VALUES ('/Media/Sounds/a.wav', 'h', 'audio', 'many', 0, 'now')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db,
                         "INSERT INTO content (path, host_path, content_type, size_bytes, duration_ms, created_at)"
                         " VALUES ('/Media/Sounds/a.wav', 'h', 'video', 1, 0, 'now')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // A database from a newer version of the schema is left alone.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ContentManager newer;
  EXPECT_EQ(newer.Construct(), E_INVALID_STATE);
  EXPECT_EQ(Scalar("PRAGMA user_version"), "2");

  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the manager opens it. An unreadable file gives E_IO, unlike the E_INVALID_STATE of a newer
  // schema.
  std::ofstream(root_ + "/content.db", std::ios::trunc) << "not a database, just some text that is long enough";
  ContentManager garbage;
  EXPECT_EQ(garbage.Construct(), E_IO);
}

TEST_F(ContentDatabaseTest, OneRowPerPathAndTextStoredVerbatim) {
  WriteWav("Media/Sounds/a.wav", 22050);
  ContentManager manager;
  ASSERT_EQ(manager.Construct(), E_SUCCESS);
  AudioContentInfo info;
  ASSERT_EQ(info.Construct("/Media/Sounds/a.wav"), E_SUCCESS);
  ContentId first = manager.CreateContent(info);
  ASSERT_GT(first, 0);
  // The leading quote and bracket would end the value and the statement if the text were pasted
  // into SQL. The accented letters check that UTF-8 bytes come back unchanged.
  const std::string hostile = "x'); DROP TABLE content; -- \"quoted\" ünïcödé";
  info.SetAuthor(String(hostile));
  ASSERT_EQ(manager.UpdateContent(info), E_SUCCESS);

  // The file was deleted outside the application and a new one saved under the same name: one row,
  // the same id, the new file's facts, the metadata of the new registration.
  WriteWav("Media/Sounds/a.wav", 44100);
  AudioContentInfo again;
  ASSERT_EQ(again.Construct("/Media/Sounds/a.wav"), E_SUCCESS);
  EXPECT_EQ(manager.CreateContent(again), first);
  EXPECT_EQ(Scalar("SELECT count(*) FROM content"), "1");
  Row row = RowFor("/Media/Sounds/a.wav");
  EXPECT_EQ(row.durationMs, 2000);
  EXPECT_EQ(row.author, "");

  // The older info object still carries its author, and updating from it reaches the same row,
  // since both objects name the same path.
  ASSERT_EQ(manager.UpdateContent(info), E_SUCCESS);
  EXPECT_EQ(RowFor("/Media/Sounds/a.wav").author, hostile);
  EXPECT_EQ(Scalar("SELECT count(*) FROM content"), "1");
}

TEST_F(ContentDatabaseTest, DurationOfFilesThatAreNotPlainWav) {
  struct Case {
    const char* name;
    std::string bytes;
    long long durationMs;
  };
  auto le32 = [](unsigned v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // The explicit length 4 keeps the zero bytes; without it each literal would end at its first
  // zero.
  const std::string fmt = "fmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(22050) + le32(44100) +
                          std::string("\x02\x00\x10\x00", 4);
  // In the last case 4410 bytes are really there, and at 44100 bytes a second they last 100 ms;
  // the claimed 441000 would give 10 s. Skipping 3 bytes of the list without its padding byte
  // would miss the data chunk. The RIFF size of 0 must not stop the search.
  const Case cases[] = {
      {"not RIFF", std::string(100, 'x'), 0},
      {"data before fmt", "RIFF" + le32(0) + "WAVE" + "data" + le32(4) + "abcd" + fmt, 0},
      // A list chunk of odd size is padded; the data chunk claims more than the file holds.
      {"odd chunk, short data", "RIFF" + le32(0) + "WAVE" + fmt + "LIST" + le32(3) + "abc" + std::string(1, '\0') +
                                    "data" + le32(441000) + std::string(4410, '\0'), 100},
  };
  ContentManager manager;
  ASSERT_EQ(manager.Construct(), E_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(root_ + "/Media/Sounds/x.wav", std::ios::binary | std::ios::trunc) << c.bytes;
    AudioContentInfo info;
    ASSERT_EQ(info.Construct("/Media/Sounds/x.wav"), E_SUCCESS);
    ASSERT_GT(manager.CreateContent(info), 0);
    Row row = RowFor("/Media/Sounds/x.wav");
    EXPECT_EQ(row.durationMs, c.durationMs);
    EXPECT_EQ(row.size, static_cast<long long>(c.bytes.size()));
  }
}

TEST_F(ContentDatabaseTest, FailuresRegisterNothing) {
  // A failed Construct leaves the object unconstructed, so the same one can be tried with three
  // paths and report a different error for each. Only a successful Construct makes a further one
  // E_INVALID_STATE.
  AudioContentInfo missing;
  EXPECT_EQ(missing.Construct("/Media/Sounds/none.wav"), E_FILE_NOT_FOUND);
  EXPECT_EQ(missing.Construct("/Media/Sounds/../x.wav"), E_ILLEGAL_ACCESS);
  EXPECT_EQ(missing.Construct("/Media/Sounds"), E_INVALID_ARG);
  EXPECT_EQ(missing.SetAuthor("Zanifon"), E_INVALID_STATE);

  WriteWav("Media/Sounds/a.wav", 10);
  AudioContentInfo info;
  EXPECT_EQ(info.Construct("/Media/Sounds/a.wav", "/Media/Sounds/thumb.png"), E_INVALID_ARG);
  ASSERT_EQ(info.Construct("/Media/Sounds/a.wav"), E_SUCCESS);
  EXPECT_EQ(info.Construct("/Media/Sounds/a.wav"), E_INVALID_STATE);

  ContentManager unopened;
  result r = E_SUCCESS;
  EXPECT_EQ(unopened.CreateContent(info, &r), INVALID_CONTENT_ID);
  EXPECT_EQ(r, E_INVALID_STATE);
  EXPECT_EQ(unopened.UpdateContent(info), E_INVALID_STATE);

  ContentManager manager;
  ASSERT_EQ(manager.Construct(), E_SUCCESS);
  EXPECT_EQ(manager.UpdateContent(info), E_FILE_NOT_FOUND);  // not registered yet
  EXPECT_EQ(manager.CreateContent(missing, &r), INVALID_CONTENT_ID);
  EXPECT_EQ(r, E_INVALID_STATE);
  // The info was constructed while the file existed, so this shows that CreateContent looks at the
  // file again.
  ASSERT_EQ(File::Remove("/Media/Sounds/a.wav"), E_SUCCESS);
  EXPECT_EQ(manager.CreateContent(info, &r), INVALID_CONTENT_ID);
  EXPECT_EQ(r, E_FILE_NOT_FOUND);
  EXPECT_EQ(Scalar("SELECT count(*) FROM content"), "0");
}

// Another process holds the database's write lock for 4 s. The manager waits for it at most 1 s over
// all its calls together: every call gives up (E_IO) while the lock is still held, and none leaves
// part of a row. A lock held for a moment is waited for, and the row arrives whole.
TEST_F(ContentDatabaseTest, ALockHeldElsewhereIsWaitedForAtMostOneSecondInAll) {
  WriteWav("Media/Sounds/a.wav", 100);
  {
    // Creates the schema before the lock is taken, because creating it would need the write lock
    // too.
    ContentManager create;
    ASSERT_EQ(create.Construct(), E_SUCCESS);
  }
  AudioContentInfo info;
  ASSERT_EQ(info.Construct("/Media/Sounds/a.wav"), E_SUCCESS);
  ASSERT_EQ(info.SetAuthor("Zanifon"), E_SUCCESS);
  ASSERT_EQ(info.SetKeyword("Zanifon"), E_SUCCESS);

  DatabaseLockHolder holder;
  ASSERT_TRUE(holder.Start(root_ + "/content.db", 4000, root_ + "/released"));
  {
    ContentManager manager;
    ASSERT_EQ(manager.Construct(), E_SUCCESS) << "opening reads only: no wait for the writer";
    // With a budget per call, the fifth call would come after the holder let go and succeed.
    for (int call = 0; call < 5; ++call) {
      result r = E_SUCCESS;
      EXPECT_EQ(manager.CreateContent(info, &r), INVALID_CONTENT_ID) << "call " << call;
      EXPECT_EQ(r, E_IO);
    }
    EXPECT_EQ(manager.UpdateContent(info), E_IO);
    EXPECT_FALSE(holder.Released()) << "every call gave up while the lock was still held";
  }
  // Ends the holder early so the test needn't sit out the 4 s, and waits for it to be gone before
  // the next holder starts.
  holder.Kill();
  holder.Wait();
  EXPECT_EQ(Scalar("SELECT count(*) FROM content"), "0");

  DatabaseLockHolder brief;
  ASSERT_TRUE(brief.Start(root_ + "/content.db", 200, root_ + "/released-brief"));
  // A new manager has its own full second to wait, whatever the earlier one used up, and the 200
  // ms lock fits within it.
  ContentManager manager;
  ASSERT_EQ(manager.Construct(), E_SUCCESS);
  result r = E_FAILURE;
  EXPECT_GT(manager.CreateContent(info, &r), 0);
  EXPECT_EQ(r, E_SUCCESS);
  // Shows that the registration finished after the lock was let go, so it did wait for it.
  EXPECT_TRUE(brief.Released());
  Row row = RowFor("/Media/Sounds/a.wav");
  EXPECT_EQ(row.author, "Zanifon");
  EXPECT_EQ(row.keyword, "Zanifon");
  EXPECT_EQ(brief.Wait(), 0);
}

}  // namespace
