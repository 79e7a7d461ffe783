// Verified copies: each copy is read back and compared with the data read from the source
// before it replaces the target; a copy corrupted on its way to the disk fails and the old
// target stays.
#include <gtest/gtest.h>

#include "engine/SyncFixture.h"
#include "platform/FaultPlatform.h"

using qv::platform::FaultOp;
using qv::test::ReadFile;
using qv::test::WriteFile;

namespace {

class VerifyCopyTest : public qv::test::SyncTest {
 protected:
  VerifyCopyTest() {
    faults = std::make_unique<qv::platform::FaultPlatform>(qv::platform::DefaultPlatform());
    MakeWindow(faults.get());
    Prepare();
  }
  static QByteArray Big(int size) {
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    return data;
  }
  std::unique_ptr<qv::platform::FaultPlatform> faults;
};

// A byte flipped on the way to the disk: caught with verification on, undetected without.
TEST_F(VerifyCopyTest, AFlippedByteIsCaughtAndTheOldTargetStays) {
  const QByteArray data = Big(3 * 1024 * 1024 + 17);  // more than one block of the copy
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    form->ReportForm1->List(4).Clear();
    WriteFile(src + "big.bin", data, t0.addSecs(60));
    WriteFile(dst + "big.bin", "old target", t0);
    WriteFile(src + "fine.txt", "fine", t0.addSecs(60));
    QFile::remove(dst + "fine.txt");
    form->VerifyCopies.SetChecked(verify);
    faults->ClearFaults();
    faults->Fail(FaultOp::kFlip, "big.bin", 0, 2 * 1024 * 1024 + 5);

    RunFolder();

    EXPECT_EQ(ReadFile(dst + "fine.txt"), "fine");
    if (verify) {
      EXPECT_EQ(ReadFile(dst + "big.bin"), "old target");
      EXPECT_TRUE(Messages().contains("Could Not Verify File:    " + dst + "big.bin"))
          << Messages().join('\n').toStdString();
      EXPECT_TRUE(form->Run.OperationFailed);
    } else {
      const QByteArray copied = ReadFile(dst + "big.bin");
      ASSERT_EQ(copied.size(), data.size());
      EXPECT_NE(copied, data);  // the fault really reaches the disk
    }
    for (const QString& name : FolderNames(dst))
      EXPECT_FALSE(name.startsWith(".quorvane-")) << name.toStdString();
  }
}

// With verification on and no fault, copies (an empty one too) are made as ever.
TEST_F(VerifyCopyTest, SoundCopiesPassAndKeepTheirTimes) {
  const QByteArray data = Big(1024 * 1024 * 2);
  WriteFile(src + "a.bin", data, t0.addSecs(60));
  WriteFile(src + "empty", "", t0);
  WriteFile(dst + "a.bin", "old", t0);
  form->VerifyCopies.SetChecked(true);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(ReadFile(dst + "a.bin"), data);
  EXPECT_EQ(MTime(dst + "a.bin"), t0.addSecs(60));
  EXPECT_TRUE(QFile::exists(dst + "empty"));
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
  EXPECT_FALSE(form->Run.OperationFailed);
}

}  // namespace
