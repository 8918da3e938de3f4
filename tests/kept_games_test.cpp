// The folder of kept games: names claimed without writing over another
// game, the bound that keeps the best, the index that stands in for
// replaying every game, and the hall of fame told from it.
#include "app/kept_games.h"
#include "app/window_games.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "host/posix/installed_data.h"
#include "host/posix/posix_files.h"
#include "test_support.h"

namespace vq::testing {
namespace {

// Committed games, all made with the game's own picture file.
struct Demo {
  const char* folder;
  const char* score;
  bool live;
};
constexpr Demo kWholeGame{"whole-game", "300", false};          // version 1: no times to be live by
constexpr Demo kManyHits{"many-hits", "2000", false};
constexpr Demo kEscapeInBurst{"escape-in-burst", "50", false};
constexpr Demo kLiveWithAPause{"v2-live-with-a-pause", "150", true};
constexpr Demo kAtSpeed100{"v2-at-speed-100", "0", false};

std::string DemoText(const Demo& demo) {
  return ReadWholeFile(std::string(VQ_SOURCE_DIR "/demos/") + demo.folder + "/game.rec");
}

class KeptGamesTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTempDir() + "/games"; }

  // A game kept `age` minutes before the others at 0: its file's time says so.
  void Keep(const std::string& name, const std::string& text, int age) {
    mkdir(folder_.c_str(), 0755);
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const timespec times[2] = {{1'800'000'000 - age * 60, 0}, {1'800'000'000 - age * 60, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  bool Kept(const std::string& name) { return access((folder_ + "/" + name).c_str(), F_OK) == 0; }
  std::vector<std::string> Names(const std::vector<KeptGame>& games) {
    std::vector<std::string> names;
    for (const KeptGame& g : games) names.push_back(g.name);
    return names;
  }

  std::string folder_;
  host::PosixFileSystem posix_;
  host::InstalledDataFiles pictures_{posix_, VQ_SOURCE_DIR "/data"};
};

TEST(KeptGamesFolder, IsTheDataHomesOrElseUnderHome) {
  const struct {
    const char* xdg;
    const char* home;
    std::string folder;
  } cases[] = {
      {"/data", "/home/p", "/data/vorquoda/games"},
      {nullptr, "/home/p", "/home/p/.local/share/vorquoda/games"},
      {"relative", "/home/p", "/home/p/.local/share/vorquoda/games"},  // not absolute: ignored
      {"", "/home/p", "/home/p/.local/share/vorquoda/games"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeptGamesFolder(c.xdg, c.home), c.folder) << (c.xdg ? c.xdg : "(unset)");
}

TEST_F(KeptGamesTest, AGameClaimsANameOfItsOwnAndWritesOverNone) {
  const std::time_t when = 1'800'000'000;
  const std::string first = KeptGameName(when);
  EXPECT_EQ(first.size(), std::string("2027-01-15_08-00-00.rec").size()) << first;
  EXPECT_EQ(KeptGameName(when, 3), first.substr(0, first.size() - 4) + "-3.rec");
  // The folder is made, with the folders above it.
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    const ClaimedFile claimed = ClaimKeptGame(folder_ + "/deeper", when);
    ASSERT_NE(claimed.file, nullptr) << claimed.problem;
    std::fputs(("game " + std::to_string(i)).c_str(), claimed.file);
    std::fclose(claimed.file);
    paths.push_back(claimed.path);
  }
  EXPECT_EQ(paths[0], folder_ + "/deeper/" + first);
  EXPECT_EQ(paths[1], folder_ + "/deeper/" + KeptGameName(when, 2));
  EXPECT_EQ(paths[2], folder_ + "/deeper/" + KeptGameName(when, 3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadWholeFile(paths[i]), "game " + std::to_string(i));
}

TEST_F(KeptGamesTest, AFolderThatCannotBeMadeIsSaidInOneLine) {
  const std::string file = MakeTempDir() + "/a-file";
  std::ofstream(file) << "not a folder";
  const ClaimedFile claimed = ClaimKeptGame(file + "/games", 1'800'000'000);
  EXPECT_EQ(claimed.file, nullptr);
  EXPECT_NE(claimed.problem.find(file), std::string::npos) << claimed.problem;
  EXPECT_NE(claimed.problem.find("Not a directory"), std::string::npos) << claimed.problem;
  EXPECT_EQ(claimed.problem.find('\n'), std::string::npos);
}

// Replayed, each game is what its recording proves, and nothing else: a
// game that differs, one cut short and a file that is no recording never
// count among the best.
TEST_F(KeptGamesTest, OnlyGamesThatVerifyAreAmongTheBest) {
  std::string differs = DemoText(kManyHits);
  differs.replace(differs.find("score 2000"), 10, "score 9000");
  std::string cut = DemoText(kManyHits);
  cut.resize(cut.find("closing"));
  Keep("a.rec", DemoText(kWholeGame), 6);
  Keep("b.rec", differs, 5);
  Keep("c.rec", cut, 4);
  Keep("d.rec", "not a recording\n", 3);
  Keep("e.rec", DemoText(kLiveWithAPause), 2);
  Keep("f.rec", DemoText(kAtSpeed100), 1);
  Keep("notes.txt", DemoText(kManyHits), 0);  // not a kept game
  const std::vector<KeptGame> games = KeptGames(folder_, &pictures_);
  ASSERT_EQ(Names(games), (std::vector<std::string>{"a.rec", "b.rec", "c.rec", "d.rec", "e.rec", "f.rec"}));
  const std::vector<KeptGame> best = BestGames(games, 10);
  ASSERT_EQ(Names(best), (std::vector<std::string>{"a.rec", "e.rec", "f.rec"}));
  EXPECT_EQ(best[0].score, kWholeGame.score);
  EXPECT_EQ(best[1].score, kLiveWithAPause.score);
  EXPECT_EQ(best[1].live, kLiveWithAPause.live);
  EXPECT_EQ(best[2].live, kAtSpeed100.live);
  EXPECT_EQ(best[1].time_ms, 72238u);
  for (const KeptGame& g : games) EXPECT_TRUE(g.checked) << g.name;
}

// Over the bound, the oldest go first, but never one of the best; within
// it nothing goes.
TEST_F(KeptGamesTest, TheBoundRemovesTheOldestThatAreNotAmongTheBest) {
  const struct {
    const char* name;
    KeptBound bound;
    std::vector<std::string> removed;
  } cases[] = {
      {"within the bound", {.games = 6, .bytes = 1 << 20, .best = 2}, {}},
      {"too many games", {.games = 4, .bytes = 1 << 20, .best = 2}, {"2.rec", "3.rec"}},
      {"too many bytes", {.games = 100, .bytes = 6000, .best = 2}, {"2.rec", "3.rec", "5.rec"}},
      {"the best alone over the bound",
       {.games = 1, .bytes = 1 << 20, .best = 2},
       {"2.rec", "3.rec", "5.rec", "6.rec"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Oldest first: the best two (2000 and 300) are the first and the fourth.
    const Demo games[] = {kManyHits, kEscapeInBurst, kAtSpeed100, kWholeGame, kLiveWithAPause, kAtSpeed100};
    for (int i = 0; i < 6; ++i) Keep(std::to_string(i + 1) + ".rec", DemoText(games[i]), 10 - i);
    EXPECT_EQ(PruneKeptGames(folder_, pictures_, c.bound), c.removed);
    for (const char* name : {"1.rec", "4.rec"}) EXPECT_TRUE(Kept(name)) << name;
    for (const std::string& name : c.removed) EXPECT_FALSE(Kept(name)) << name;
    EXPECT_EQ(KeptGames(folder_, nullptr).size(), 6 - c.removed.size());
  }
}

// The index is trusted for a file as long as the file is the same one;
// a file changed, added or gone makes its entry stale, and it is replayed
// again.
TEST_F(KeptGamesTest, TheIndexStandsInForReplayingUntilAFileChanges) {
  Keep("a.rec", DemoText(kManyHits), 2);
  Keep("b.rec", DemoText(kEscapeInBurst), 1);
  ASSERT_EQ(BestGames(KeptGames(folder_, &pictures_), 1).at(0).score, "2000");
  const std::string index = ReadWholeFile(folder_ + "/index");
  ASSERT_NE(index.find(" 2000 a.rec\n"), std::string::npos) << index;
  // Without the picture nothing can be replayed: what is known is the index's.
  EXPECT_EQ(BestKnownScore(folder_), "2000");
  std::string edited = index;
  edited.replace(edited.find(" 2000 a.rec"), 11, " 7000 a.rec");
  std::ofstream(folder_ + "/index", std::ios::trunc) << edited;
  EXPECT_EQ(BestKnownScore(folder_), "7000") << "a fresh entry is believed";
  // The file written anew: the entry is stale and the game is replayed.
  Keep("a.rec", DemoText(kWholeGame), 2);
  EXPECT_EQ(BestGames(KeptGames(folder_, &pictures_), 1).at(0).score, "300");
  // The index gone or not an index: made again.
  for (const std::string spoiled : {"", "vorquoda kept games 99\n"}) {
    std::ofstream(folder_ + "/index", std::ios::trunc) << spoiled;
    EXPECT_EQ(BestKnownScore(folder_), std::nullopt);
    EXPECT_EQ(BestGames(KeptGames(folder_, &pictures_), 1).at(0).score, "300");
    EXPECT_EQ(BestKnownScore(folder_), "300");
  }
  // A game gone leaves the index.
  unlink((folder_ + "/a.rec").c_str());
  KeptGames(folder_, &pictures_);
  EXPECT_EQ(ReadWholeFile(folder_ + "/index").find("a.rec"), std::string::npos);
}

// Where the picture file a game was made with is not to be had, the game
// is not judged at all: it neither counts nor is written into the index
// as a game that does not verify.
TEST_F(KeptGamesTest, AGameIsNotJudgedWithoutItsPictureFile) {
  Keep("a.rec", DemoText(kManyHits), 1);
  host::InstalledDataFiles no_pictures(posix_, MakeTempDir());
  const std::vector<KeptGame> games = KeptGames(folder_, &no_pictures);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_FALSE(games[0].checked);
  EXPECT_NE(HallOfFame(folder_, no_pictures).find("1 kept game could not be replayed here"), std::string::npos);
  EXPECT_EQ(BestGames(KeptGames(folder_, &pictures_), 1).at(0).score, "2000");
}

TEST_F(KeptGamesTest, TheHallOfFameRanksTheBestWithTheirScoresAndHowTheyWerePlayed) {
  EXPECT_NE(HallOfFame(folder_, pictures_).find("No kept game that verifies yet"), std::string::npos);
  Keep("old.rec", DemoText(kManyHits), 3);
  Keep("live.rec", DemoText(kLiveWithAPause), 2);
  Keep("slow.rec", DemoText(kAtSpeed100), 1);
  const std::string text = HallOfFame(folder_, pictures_);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0].substr(0, 20), "rank      score  dat");
  const struct {
    const char* start;
    const char* live;
    const char* file;
  } rows[] = {{"   1      2,000  ", "  not live  ", "/old.rec"},
              {"   2        150  ", "  live      ", "/live.rec"},
              {"   3          0  ", "  not live  ", "/slow.rec"}};
  for (int i = 0; i < 3; ++i) {
    const std::string& line = lines[i + 1];
    EXPECT_EQ(line.substr(0, 17), rows[i].start) << line;
    EXPECT_NE(line.find(rows[i].live), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(folder_ + rows[i].file)) << line;
  }
  EXPECT_NE(lines[2].find("  1:12  "), std::string::npos) << "the live game's time: " << lines[2];
}

TEST(GroupedScore, GroupsTheDigitsOfAPrintedNumberInThousands) {
  const struct {
    const char* printed;
    const char* grouped;
  } cases[] = {
      {" 0", "0"},       {" 300", "300"},         {" 2050", "2,050"},         {" 150000", "150,000"},
      {" 1234567", "1,234,567"}, {"-2050", "-2,050"}, {" 1234.5", "1,234.5"}, {" 1.234567E+07", "1.234567E+07"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupedScore(c.printed), c.grouped) << c.printed;
}

// The line at GAME OVER gives the numbers as the game prints them, grouped.
TEST(GameOverLine, TellsTheScoreTheBestAndTheKeys) {
  EXPECT_EQ(GameOverLine(" 300", " 2050"), "Score 300 \u00b7 best 2,050 \u00b7 S: play again \u00b7 Esc: leave");
  EXPECT_EQ(GameOverLine(" 12500", " 12500"), "Score 12,500 \u00b7 best 12,500 \u00b7 S: play again \u00b7 Esc: leave");
}

}  // namespace
}  // namespace vq::testing
