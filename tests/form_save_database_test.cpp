// What a save writes to the content database, seen from the database's own files and from another
// process: the sound's row and its metadata are one write transaction, and a database that another
// program keeps locked delays the save by at most 1 s and changes nothing the form reports.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "form/PopupControls.h"
#include "Osp/Content/ContentManager.h"
#include "Osp/Ui/Controls/EditField.h"
#include "support/DatabaseLockHolder.h"
#include "support/FormFixture.h"

using Osp::Ui::Controls::EditField;

namespace {

std::uint32_t BigEndian32(const std::string& bytes, size_t at) {
  std::uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

/// Write transactions committed to a WAL file since it was last reset: its valid frames (salts equal
/// to the header's) that end a transaction (a database size in the frame header).
int CommittedTransactions(const std::string& walPath) {
  std::ifstream in(walPath, std::ios::binary);
  const std::string wal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (wal.size() < 32) return 0;
  const std::uint32_t pageSize = BigEndian32(wal, 8);
  const std::uint32_t salt1 = BigEndian32(wal, 16), salt2 = BigEndian32(wal, 20);
  int commits = 0;
  for (size_t frame = 32; frame + 24 + pageSize <= wal.size(); frame += 24 + pageSize) {
    if (BigEndian32(wal, frame + 8) != salt1 || BigEndian32(wal, frame + 12) != salt2) break;
    if (BigEndian32(wal, frame + 4) != 0) ++commits;
  }
  return commits;
}

class SaveDatabaseTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    SetSound(std::vector<double>(2000, 0.25));
    // The database exists before the save, as after the first one.
    Osp::Content::ContentManager manager;
    ASSERT_EQ(manager.Construct(), Osp::Base::E_SUCCESS);
  }
  void TearDown() override {
    sqlite3_close(reader_);
    FormFixture::TearDown();
  }

  std::string Database() const { return HostPath("content.db"); }

  /// A connection of this test's own, kept open so that the WAL file outlives the form's connection,
  /// with the WAL emptied: what it holds afterwards is the save's writes.
  void WatchTheWal() {
    ASSERT_EQ(sqlite3_open_v2(Database().c_str(), &reader_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader_, "PRAGMA wal_checkpoint(TRUNCATE); SELECT count(*) FROM content", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(CommittedTransactions(Database() + "-wal"), 0);
  }

  void Save(const std::string& name) {
    Command(ActionId::kSave);
    ASSERT_TRUE(State().savePopup->GetShowState());
    PopupControl<EditField>(State().savePopup, SavePopup::kName)->SetText(Osp::Base::String(name));
    Command(ActionId::kSaveToPhone);
  }

  /// "author|description|keyword" of the row of a path, "none" without one.
  std::string Row(const std::string& path) {
    sqlite3* db = nullptr;
    std::string row = "none";
    if (sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, "SELECT author || '|' || description || '|' || keyword FROM content WHERE path = ?1", -1,
                         &stmt, nullptr);
      sqlite3_bind_text(stmt, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      if (stmt && sqlite3_step(stmt) == SQLITE_ROW) row = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return row;
  }

  sqlite3* reader_ = nullptr;
};

// A crash between a row and its metadata would need two transactions: the save commits exactly one.
TEST_F(SaveDatabaseTest, TheRowAndItsMetadataAreOneTransaction) {
  WatchTheWal();
  Save("one write");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Saved|File saved to:\n" + HostPath("Media/Sounds/one write.wav")});
  EXPECT_EQ(CommittedTransactions(Database() + "-wal"), 1);
  EXPECT_EQ(Row("/Media/Sounds/one write.wav"), "Zanifon|Zanifon app|Zanifon");
}

// The file is what the user saved: with the database locked by another program past the wait, the save
// still reports it saved and the file is there, the database gets nothing of it (no row without its
// metadata), and the save was over while the other program still held the lock.
TEST_F(SaveDatabaseTest, ALockedDatabaseDelaysTheSaveBriefly) {
  DatabaseLockHolder holder;
  ASSERT_TRUE(holder.Start(Database(), 4000, HostPath("released")));
  Save("while locked");
  EXPECT_FALSE(holder.Released()) << "the save waited for the lock at most 1 s";
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Saved|File saved to:\n" + HostPath("Media/Sounds/while locked.wav")});
  EXPECT_TRUE(std::ifstream(HostPath("Media/Sounds/while locked.wav")).good());
  holder.Kill();
  holder.Wait();
  EXPECT_EQ(Row("/Media/Sounds/while locked.wav"), "none");

  // Locked only for a moment: waited for, and the row arrives whole.
  DatabaseLockHolder brief;
  ASSERT_TRUE(brief.Start(Database(), 200, HostPath("released-brief")));
  MarkBoxes();
  Save("after a moment");
  EXPECT_TRUE(brief.Released());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Saved|File saved to:\n" + HostPath("Media/Sounds/after a moment.wav")});
  EXPECT_EQ(Row("/Media/Sounds/after a moment.wav"), "Zanifon|Zanifon app|Zanifon");
  EXPECT_EQ(brief.Wait(), 0);
}

}  // namespace
