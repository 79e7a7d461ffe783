/*
 * Wraps another platform so that chosen calls fail while the rest do their real work. The path
 * calls first ask Check for a matching fault and otherwise go on to the inner platform. Opened
 * files come back in wrappers that count the bytes passed and look up their faults again as bytes
 * move, so a fault added or cleared later also affects files already open. Wrappers and platform
 * share one fault list and one set of hit counts, so the platform must outlive the files it
 * opened.
 */
#include "platform/FaultPlatform.h"

#include <algorithm>

#include "platform/PathNames.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

bool Matches(const std::string& match, const std::string& path) {
  if (match.empty()) return true;
  // The ending is compared as plain text, not by path component: "sub/a.txt" fits "/t/sub/a.txt"
  // and also "/t/mysub/a.txt", while "/sub/a.txt" fits only the first. Trailing separators are
  // dropped on both sides before comparing.
  if (match.find(kSeparator) != std::string::npos) {
    const std::string trimmed_match = WithoutTrailingSeparator(match);
    const std::string trimmed = WithoutTrailingSeparator(path);
    // The size test must come first: for a path shorter than the match the unsigned subtraction
    // would wrap and compare would throw.
    return trimmed.size() >= trimmed_match.size() &&
           trimmed.compare(trimmed.size() - trimmed_match.size(), std::string::npos,
                           trimmed_match) == 0;
  }
  return FileNameOf(path) == match;
}

// A reader whose bytes stop with an error once a chosen count has passed.
class FaultReader : public FileReader {
 public:
  FaultReader(FaultPlatform& owner, std::unique_ptr<FileReader> inner)
      : owner_(owner), inner_(std::move(inner)) {}

  // With after_bytes 10 and reads of 8, the first read gets 8 bytes, the second is cut to 2 and
  // the third fails. The position moves by the bytes really received, so a short read from the
  // inner file does not bring the fault closer than it should be.
  Result<int64_t> Read(char* buf, int64_t n) override {
    const int64_t allowed = Allowed(n);
    if (allowed < 0) return Result<int64_t>::Fail(pending_error_);
    const Result<int64_t> got = inner_->Read(buf, allowed);
    if (got) pos_ += got.value;
    return got;
  }
  Result<int64_t> ReadAt(char* buf, int64_t n, int64_t offset) override {
    // A read fault applies once its byte count lies within what is asked for.
    if (const Fault* fault = owner_.Find(FaultOp::kRead, inner_->Path());
        fault != nullptr && offset + n > fault->after_bytes) {
      // Positioned reads are judged by offset alone and leave pos_ as it is. With after_bytes 100,
      // a request for 8 bytes at offset 96 is cut to 4, and one at offset 100 fails.
      if (offset >= fault->after_bytes) {
        owner_.CountHit(*fault);
        return Result<int64_t>::Fail(fault->error);
      }
      n = fault->after_bytes - offset;
    }
    return inner_->ReadAt(buf, n, offset);
  }
  int64_t Size() const override { return inner_->Size(); }
  uint32_t Mode() const override { return inner_->Mode(); }
  int64_t MtimeNs() override { return inner_->MtimeNs(); }
  const std::string& Path() const override { return inner_->Path(); }
  int64_t Allocated() const override { return inner_->Allocated(); }

  // How many of n bytes may pass before the fault; -1 when the fault is due now (its error
  // is then pending_error_).
  int64_t Allowed(int64_t n) {
    const Fault* fault = owner_.Find(FaultOp::kRead, inner_->Path());
    if (fault == nullptr || pos_ + n <= fault->after_bytes) return n;
    // Shortening a read counts no hit; the hit comes with the later call that starts at or past
    // the limit and gets nothing.
    if (pos_ < fault->after_bytes) return fault->after_bytes - pos_;
    pending_error_ = fault->error;
    owner_.CountHit(*fault);
    return -1;
  }
  FileReader& Inner() { return *inner_; }
  // CopyChunk moves bytes without calling Read, so it must report them here or the next fault
  // would be reckoned from an old position.
  void Advance(int64_t n) { pos_ += n; }
  int PendingError() const { return pending_error_; }

 private:
  FaultPlatform& owner_;
  std::unique_ptr<FileReader> inner_;
  int64_t pos_ = 0;
  int pending_error_ = 0;
};

// A writer that accepts a chosen count of bytes and then fails.
class FaultWriter : public FileWriter {
 public:
  FaultWriter(FaultPlatform& owner, std::unique_ptr<FileWriter> inner)
      : owner_(owner), inner_(std::move(inner)) {}

  int Write(const char* buf, int64_t n) override {
    // Declared outside the if because buf may point into it until the inner write below is done.
    // The copy also leaves the caller's buffer unchanged.
    std::string flipped;
    if (const Fault* fault = owner_.Find(FaultOp::kFlip, inner_->FinalPath());
        fault != nullptr && fault->after_bytes >= pos_ && fault->after_bytes < pos_ + n) {
      owner_.CountHit(*fault);
      flipped.assign(buf, static_cast<size_t>(n));
      // after_bytes counts from the start of the file, so the position is subtracted to index this
      // buffer: at pos_ 4096 with after_bytes 5000, byte 904 has all its bits inverted.
      flipped[static_cast<size_t>(fault->after_bytes - pos_)] ^= char(0xFF);
      buf = flipped.data();
    }
    const int64_t allowed = Allowed(n);
    if (allowed < n) {
      // The bytes before the fault reach the file, as on a disk that fills up mid-write.
      if (allowed > 0 && inner_->Write(buf, allowed) == kOk) pos_ += allowed;
      // The caller gets the fault's error even when the inner write of the leading bytes failed.
      // With after_bytes 10, a first write of 16 puts 10 bytes in the file and fails; the next one
      // passes none and fails again, unless the fault's times have run out.
      return pending_error_;
    }
    const int error = inner_->Write(buf, n);
    if (error == kOk) pos_ += n;
    return error;
  }
  int WriteAt(const char* buf, int64_t n, int64_t offset) override {
    // Unlike Write, a positioned write that reaches past after_bytes fails whole, with no leading
    // bytes written, and pos_ plays no part.
    if (const Fault* fault = owner_.Find(FaultOp::kWrite, inner_->FinalPath());
        fault != nullptr && offset + n > fault->after_bytes) {
      owner_.CountHit(*fault);
      return fault->error;
    }
    return inner_->WriteAt(buf, n, offset);
  }
  int Commit(std::optional<int64_t> mtime_ns, std::optional<uint32_t> mode) override {
    if (const Fault* fault = owner_.Find(FaultOp::kCommit, inner_->FinalPath())) {
      owner_.CountHit(*fault);
      // The inner Commit is not reached on this path, so the inner writer is told to discard its
      // work before the error goes back.
      inner_->Discard();
      return fault->error;
    }
    return inner_->Commit(mtime_ns, mode);
  }
  void Discard() override { inner_->Discard(); }
  int PrepareReadBack() override { return inner_->PrepareReadBack(); }
  // Reading back goes straight to the inner writer and meets no kRead fault, so a byte inverted by
  // Write is seen as it was written.
  Result<int64_t> ReadBackAt(char* buf, int64_t n, int64_t offset) override {
    return inner_->ReadBackAt(buf, n, offset);
  }
  const std::string& FinalPath() const override { return inner_->FinalPath(); }
  const std::string& TempPath() const override { return inner_->TempPath(); }

  // How many of n bytes may pass before the fault (fewer than n: the fault is due, its
  // error in pending_error_).
  int64_t Allowed(int64_t n) {
    const Fault* fault = owner_.Find(FaultOp::kWrite, inner_->FinalPath());
    if (fault == nullptr || pos_ + n <= fault->after_bytes) return n;
    pending_error_ = fault->error;
    owner_.CountHit(*fault);
    // The position may already lie past after_bytes when the fault was added after those bytes
    // were written; the lower bound of 0 keeps the count from going negative.
    return std::max<int64_t>(0, fault->after_bytes - pos_);
  }
  FileWriter& Inner() { return *inner_; }
  void Advance(int64_t n) { pos_ += n; }
  int PendingError() const { return pending_error_; }

 private:
  FaultPlatform& owner_;
  std::unique_ptr<FileWriter> inner_;
  int64_t pos_ = 0;
  int pending_error_ = 0;
};

}  // namespace

// The first fault in the order added wins, and one whose times have reached 0 is passed over. A
// fault with times 1 followed by an endless one on the same path thus gives its own error once,
// then the second's. The pointer refers into faults_, so it holds only until a fault is added or
// the list is cleared.
const Fault* FaultPlatform::Find(FaultOp op, const std::string& path) const {
  for (const Fault& fault : faults_) {
    if (fault.op == op && fault.times != 0 && Matches(fault.match, path)) return &fault;
  }
  return nullptr;
}

void FaultPlatform::CountHit(const Fault& fault) {
  ++hits_[fault.op];
  for (Fault& f : faults_) {
    // The fault is recognised by its address, so it must be the one Find returned, not a copy.
    // Only positive counts go down, which keeps -1 endless.
    if (&f == &fault && f.times > 0) --f.times;
  }
}

int FaultPlatform::Hits(FaultOp op) const {
  const auto it = hits_.find(op);
  return it == hits_.end() ? 0 : it->second;
}

// A fault whose error is 0 counts a hit here, yet callers that test for a nonzero result go on to
// the inner platform.
int FaultPlatform::Check(FaultOp op, const std::string& path) {
  const Fault* fault = Find(op, path);
  if (fault == nullptr) return kOk;
  const int error = fault->error;
  CountHit(*fault);
  return error;
}

Result<std::vector<DirEntry>> FaultPlatform::ListFolder(const std::string& path) {
  if (int error = Check(FaultOp::kList, path)) return Result<std::vector<DirEntry>>::Fail(error);
  return inner_.ListFolder(path);
}

// Shares kList with ListFolder, so a fault limited by times is used up by whichever of the two is
// called first.
Result<std::vector<std::string>> FaultPlatform::ListSubFolders(const std::string& path) {
  if (int error = Check(FaultOp::kList, path)) {
    return Result<std::vector<std::string>>::Fail(error);
  }
  return inner_.ListSubFolders(path);
}

// FileExists and FolderExists forward directly to the inner platform, so a kStat fault does not
// change their answers.
Result<DirEntry> FaultPlatform::Stat(const std::string& path) {
  if (int error = Check(FaultOp::kStat, path)) return Result<DirEntry>::Fail(error);
  return inner_.Stat(path);
}

int FaultPlatform::SetFileTime(const std::string& path, int64_t mtime_ns) {
  if (int error = Check(FaultOp::kSetTime, path)) return error;
  return inner_.SetFileTime(path, mtime_ns);
}

int FaultPlatform::SetPermissions(const std::string& path, uint32_t mode) {
  if (int error = Check(FaultOp::kSetAttrs, path)) return error;
  return inner_.SetPermissions(path, mode);
}

int FaultPlatform::SetAttrLetters(const std::string& path, std::string_view letters) {
  if (int error = Check(FaultOp::kSetAttrs, path)) return error;
  return inner_.SetAttrLetters(path, letters);
}

Result<std::unique_ptr<FileReader>> FaultPlatform::OpenForRead(const std::string& path,
                                                               Follow follow) {
  using R = Result<std::unique_ptr<FileReader>>;
  if (int error = Check(FaultOp::kOpenRead, path)) return R::Fail(error);
  R opened = inner_.OpenForRead(path, follow);
  // A failure of the inner platform goes back as it is; only a file that did open gets a wrapper.
  if (!opened) return opened;
  return R::Ok(std::make_unique<FaultReader>(*this, std::move(opened.value)));
}

Result<std::unique_ptr<FileWriter>> FaultPlatform::CreateTempSibling(const std::string& final_path,
                                                                     const WriteOptions& options) {
  using R = Result<std::unique_ptr<FileWriter>>;
  // The writer's later faults are matched against the final path too, so a test need not know the
  // temporary name.
  if (int error = Check(FaultOp::kCreateTemp, final_path)) return R::Fail(error);
  R created = inner_.CreateTempSibling(final_path, options);
  if (!created) return created;
  return R::Ok(std::make_unique<FaultWriter>(*this, std::move(created.value)));
}

Result<int64_t> FaultPlatform::CopyChunk(FileReader& reader, FileWriter& writer, int64_t max_bytes,
                                         bool* write_failed) {
  if (write_failed) *write_failed = false;
  // The fast path needs both wrappers, because their positions decide how many bytes may pass.
  auto* in = dynamic_cast<FaultReader*>(&reader);
  auto* out = dynamic_cast<FaultWriter*>(&writer);
  // A byte to flip goes through the writer's Write, where it is flipped.
  if (in == nullptr || out == nullptr || Find(FaultOp::kFlip, writer.FinalPath()) != nullptr) {
    return CopyChunkByBuffer(reader, writer, max_bytes, write_failed);
  }
  // Let the inner platform copy (in the kernel) the bytes that pass before a fault, then
  // give the fault's error.
  const int64_t readable = in->Allowed(max_bytes);
  if (readable < 0) return Result<int64_t>::Fail(in->PendingError());
  // The writer is asked only about what the reader lets through, so a write fault beyond the
  // reader's own limit is not counted yet.
  const int64_t writable = out->Allowed(readable);
  const int64_t limit = std::min(readable, writable);
  int64_t copied = 0;
  if (limit > 0) {
    // The inner platform gets its own reader and writer, not the wrappers. If it fails, its error
    // and write_failed go back and neither position moves.
    const Result<int64_t> got = inner_.CopyChunk(in->Inner(), out->Inner(), limit, write_failed);
    if (!got) return got;
    copied = got.value;
    in->Advance(copied);
    out->Advance(copied);
  }
  // With after_bytes 10 and 16 bytes asked at position 0, 10 bytes are copied and the call still
  // fails, marked as a write failure. When no byte may pass, the copy is skipped and the error
  // comes at once. A read limit gives a short success here, and its error comes on the next call.
  if (writable < readable && copied == limit) {
    if (write_failed) *write_failed = true;
    return Result<int64_t>::Fail(out->PendingError());
  }
  return Result<int64_t>::Ok(copied);
}

int FaultPlatform::AppendToFile(const std::string& path, std::string_view data, uint32_t mode) {
  if (int error = Check(FaultOp::kAppend, path)) return error;
  return inner_.AppendToFile(path, data, mode);
}

namespace {

// An appended file whose writes fail where a fault of kWrite matches it (after its bytes).
class FaultAppendFile : public AppendFile {
 public:
  FaultAppendFile(FaultPlatform& owner, std::unique_ptr<AppendFile> inner, std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}
  int Write(std::string_view data) override {
    const Fault* fault = owner_.Find(FaultOp::kWrite, path_);
    // A write that would cross the limit fails whole. With after_bytes 10, a write of 6 passes,
    // another 6 fails with nothing written, and 4 would still pass. The count starts at 0 on
    // opening, whatever the file already holds.
    if (fault != nullptr && written_ + int64_t(data.size()) > fault->after_bytes) {
      owner_.CountHit(*fault);
      return fault->error;
    }
    written_ += int64_t(data.size());
    return inner_->Write(data);
  }
  int Close() override { return inner_->Close(); }

 private:
  FaultPlatform& owner_;
  std::unique_ptr<AppendFile> inner_;
  std::string path_;
  int64_t written_ = 0;
};

}  // namespace

Result<std::unique_ptr<AppendFile>> FaultPlatform::OpenForAppend(const std::string& path,
                                                                 bool truncate, uint32_t mode) {
  using R = Result<std::unique_ptr<AppendFile>>;
  // A kAppend fault stops the opening, so an existing file is not truncated; kWrite faults wait
  // for the writes.
  if (int error = Check(FaultOp::kAppend, path)) return R::Fail(error);
  auto opened = inner_.OpenForAppend(path, truncate, mode);
  if (!opened.ok()) return opened;
  return R::Ok(std::make_unique<FaultAppendFile>(*this, std::move(opened.value), path));
}

Result<std::string> FaultPlatform::ReadLink(const std::string& path) {
  if (int error = Check(FaultOp::kReadLink, path)) return Result<std::string>::Fail(error);
  return inner_.ReadLink(path);
}

int FaultPlatform::CreateLink(const std::string& text, const std::string& path,
                              std::optional<int64_t> mtime_ns) {
  if (int error = Check(FaultOp::kCreateLink, path)) return error;
  return inner_.CreateLink(text, path, mtime_ns);
}

int FaultPlatform::DeleteFile(const std::string& path) {
  if (int error = Check(FaultOp::kDeleteFile, path)) return error;
  return inner_.DeleteFile(path);
}

int FaultPlatform::CreateFolder(const std::string& path) {
  if (int error = Check(FaultOp::kCreateFolder, path)) return error;
  return inner_.CreateFolder(path);
}

int FaultPlatform::RemoveFolder(const std::string& path) {
  if (int error = Check(FaultOp::kRemoveFolder, path)) return error;
  return inner_.RemoveFolder(path);
}

DeleteTreeResult FaultPlatform::DeleteTree(const std::string& path, bool keep_root,
                                           const DeletedCallback& on_deleted) {
  // The inner platform is not called, so on_deleted does not run, and the error is laid to the
  // root path itself.
  if (int error = Check(FaultOp::kDeleteTree, path)) {
    DeleteTreeResult failed;
    failed.error = error;
    failed.error_path = path;
    return failed;
  }
  return inner_.DeleteTree(path, keep_root, on_deleted);
}

int FaultPlatform::Rename(const std::string& from, const std::string& to) {
  // The source is checked first and a match returns at once, so a fault that fits both paths
  // counts one hit per call.
  if (int error = Check(FaultOp::kRename, from)) return error;
  if (int error = Check(FaultOp::kRename, to)) return error;
  return inner_.Rename(from, to);
}

int64_t FaultPlatform::FreeSpace(const std::string& path) { return Space(path, false); }

int64_t FaultPlatform::FreeSpaceSettled(const std::string& path) { return Space(path, true); }

int64_t FaultPlatform::Space(const std::string& path, bool settled) {
  // The fault's own error code is lost here, since the result can only say -1.
  if (Check(FaultOp::kFreeSpace, path) != kOk) return -1;
  // The most specific setting that matches wins.
  const std::pair<const std::string, int64_t>* best = nullptr;
  for (const auto& setting : free_space_) {
    if (Matches(setting.first, path) &&
        (best == nullptr || setting.first.size() > best->first.size()))
      best = &setting;
  }
  if (best != nullptr) return best->second;
  return settled ? inner_.FreeSpaceSettled(path) : inner_.FreeSpace(path);
}

int FaultPlatform::StartProgram(const std::string& path, const std::vector<std::string>& args,
                                const std::string& working_folder) {
  if (int error = Check(FaultOp::kStart, path)) return error;
  return inner_.StartProgram(path, args, working_folder);
}

// Uses the same kStart faults as StartProgram, so their hits and remaining times are shared.
int FaultPlatform::OpenDocument(const std::string& path) {
  if (int error = Check(FaultOp::kStart, path)) return error;
  return inner_.OpenDocument(path);
}

}  // namespace qv::platform
