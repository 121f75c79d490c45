#include "scan_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "smf_builder.h"
#include "song_fixture.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

class ScanReportTest : public SongTest {
 protected:
  void SetUp() override {
    SongTest::SetUp();
    Window = {};
    path = fs::temp_directory_path() / ("tessivo-scan-" + std::to_string(::getpid()) + ".mid");
  }
  void TearDown() override {
    fs::remove(path);
    SongTest::TearDown();
  }
  void Write(const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  fs::path path;
};

TEST_F(ScanReportTest, JsonCarriesTheAnalysis) {
  Write(Smf(1, 0,
            {Track()
                 .Sysex(0, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
                 .Text(0, "say \"hi\"\x01")
                 .End(),
             Track().Program(0, 2, 40).Program(15, 9, 0).NoteOn(0, 2, 60).End(5)}));
  const std::string json = scan::ToJson(scan::ScanFile(path.string()));
  const std::string expected_tail =
      "\"loaded\":true,\"analysisError\":0,\"standard\":2,\"indicator\":\"XG - "
      "Yamaha\",\"maxPoly\":1,"
      "\"trackCount\":2,\"division\":0,\"lengthMs\":2000,\"text\":[\"say \\\"hi\\\"\\u0001  \"],"
      "\"segments\":[{\"start\":0,\"programs\":[null,null,40,null,null,null,null,null,null,null,"
      "null,null,"
      "null,null,null,null],\"rows\":[],\"standard\":2},{\"start\":1,\"programs\":[null,null,40,"
      "null,null,"
      "null,null,null,null,0,null,null,null,null,null,null],\"rows\":[],\"standard\":2}]}";
  EXPECT_NE(json.find(expected_tail), std::string::npos) << json;
  EXPECT_EQ(json.rfind("{\"path\":", 0), 0u);
}

TEST_F(ScanReportTest, AFileThatCannotBeReadIsNotLoaded) {
  const scan::Report report = scan::ScanFile((path.string() + ".missing"));
  EXPECT_FALSE(report.loaded);
  EXPECT_TRUE(report.segments.empty());
  EXPECT_NE(scan::ToJson(report).find("\"loaded\":false"), std::string::npos);
  EXPECT_NE(scan::ToSummary(report).find("not read"), std::string::npos);
}

}  // namespace
}  // namespace tessivo::testing
