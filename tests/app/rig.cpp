/*
 * Runs the shell on an emulated PC for the tests, either as a whole program or as a Reader that
 * the test steps one frame at a time. In a whole run the program has control, so input goes in
 * from the host's callbacks: a poll during start-up places the first frame, and each read of port
 * 60h sets up the next one. Counters in the host end a run that passes its limits by throwing
 * Runaway through the program. In the stepped form StartUp comes before Frame, and the pixel
 * helpers then read the screen or the reader's two buffers at 640 bytes a row.
 */
#include "tests/app/rig.h"

namespace folio::test {

void RigHost::OnPoll(emu::EmulatedPc& pc) {
  if (++polls > pollLimit) throw Runaway{};
  if (onPoll) onPoll(pc);
}

// A key event sent from the handler is met by the next read, not by the one in progress; the frame
// script in WholeRun::Run counts on this.
void RigHost::OnPort60Read(emu::EmulatedPc& pc) {
  if (++port60Reads > port60Limit) throw Runaway{};
  if (onPort60) onPort60(pc, port60Reads);
}

std::optional<std::string> RigHost::ReadConsoleLine() {
  if (consoleInput.empty()) return std::nullopt;
  std::string line = consoleInput.front();
  consoleInput.pop_front();
  return line;
}

std::string ArticleWithLastTopLine(int lastTopLine) {
  // LastTopLine is the number of line breaks minus 26.
  std::vector<std::string> rows;
  // One break per row makes the sum come out: 4 gives 30 rows, and 30 - 26 = 4. An argument of 0
  // gives 26 rows, which cannot scroll.
  for (int r = 0; r < lastTopLine + 26; ++r) rows.push_back("row " + std::to_string(r));
  return ArticleText(rows);
}

namespace {

// The release must be the last event, because the port keeps the latest byte and the program waits
// for the release, not the press.
void SendEscRelease(emu::EmulatedPc& pc) {
  pc.KeyEvent(emu::scan::kEsc, true, 27);
  pc.KeyEvent(emu::scan::kEsc, false);
}

// The mouse counts two units per pixel: 1279 is 2 * 639 + 1 and 957 is 2 * 478 + 1. Positions are
// therefore doubled wherever the rig moves the mouse.
bool MouseRangesSet(const emu::EmulatedPc& pc) {
  const emu::EmulatedPc::MouseRanges r = pc.MouseRange();
  return r.columnMin == 0 && r.columnMax == 1279 && r.rowMin == 0 && r.rowMax == 957;
}

}  // namespace

WholeRun::WholeRun() {
  config.directory = dir.path();
  WriteFixtureMagazine(dir.path(), ArticleText({"editorial"}));
}

void WholeRun::Run() {
  config.directory = dir.path();
  pc = std::make_unique<emu::EmulatedPc>(config, host);
  const bool playFrames = !host.onPort60;
  if (playFrames) {
    // An empty list becomes one default frame, so script[0] exists for the handlers below.
    const std::vector<FrameInput> script = frames.empty() ? std::vector<FrameInput>{FrameInput{}} : frames;
    // The first frame's position, once the start-up has set the pointer ranges.
    auto placed = std::make_shared<bool>(false);
    host.onPoll = [script, placed](emu::EmulatedPc& m) {
      if (*placed || m.VideoMode() != 0x101 || !MouseRangesSet(m)) return;
      m.MoveMouse(2 * script[0].x, 2 * script[0].y);
      m.SetMouseButton(emu::MouseButton::kRight, script[0].right);
      *placed = true;
    };
    // With three frames, read 1 sets up script[1], read 2 sets up script[2] and sends Esc, and
    // read 3 finds the release, so the loop ends after the third frame.
    host.onPort60 = [script](emu::EmulatedPc& m, int read) {
      const size_t next = size_t(read);  // frame read + 1 takes script[read]
      if (next < script.size()) {
        m.MoveMouse(2 * script[next].x, 2 * script[next].y);
        m.SetMouseButton(emu::MouseButton::kLeft, script[next].left);
        m.SetMouseButton(emu::MouseButton::kRight, script[next].right);
      }
      if (next + 1 == script.size()) SendEscRelease(m);
    };
    // Reads count from 1, so the handler's test can never hold for a single frame; its Esc has to
    // be waiting before the program starts.
    if (script.size() == 1) SendEscRelease(*pc);
  }
  pc->SetMouseButton(emu::MouseButton::kLeft, true);
  platform::Platform services = pc->Services();
  try {
    app::RunProgram(services);
  } catch (const platform::ProgramEnd& end) {
    exitCode = end.exitCode;
  } catch (const Runaway&) {
    ranAway = true;
  }
  // Run takes an empty onPort60 as the sign to play frames, so a handler left here would stop a
  // later Run from playing its own.
  host.onPoll = nullptr;
  host.onPort60 = nullptr;
}

ReaderRig::ReaderRig(std::string_view editorial, std::vector<std::string> commandLine,
                     void (*adjust)(emu::MachineConfig&)) {
  WriteFixtureMagazine(dir_.path(), editorial);
  emu::MachineConfig config;
  config.directory = dir_.path();
  config.commandLine = std::move(commandLine);
  // Called last, so that a test can override anything set above, and before the machine is built
  // from the config.
  if (adjust) adjust(config);
  pc_ = std::make_unique<emu::EmulatedPc>(config, host_);
  services_.emplace(pc_->Services());
  reader_ = std::make_unique<app::Reader>(*services_);
}

void ReaderRig::Put(std::string_view name, std::string_view text) const { WriteFile(dir_ / name, text); }

void ReaderRig::StartUp() {
  pc_->SetMouseButton(emu::MouseButton::kLeft, true);
  reader_->StartUp();
  pc_->SetMouseButton(emu::MouseButton::kLeft, false);
}

bool ReaderRig::Frame(const FrameInput& input) {
  pc_->MoveMouse(2 * input.x, 2 * input.y);
  pc_->SetMouseButton(emu::MouseButton::kLeft, input.left);
  pc_->SetMouseButton(emu::MouseButton::kRight, input.right);
  return reader_->Frame();
}

uint8_t ReaderRig::Screen(uint32_t x, uint32_t y) const { return pc_->DisplayMemory()[y * 640 + x]; }

uint8_t ReaderRig::Composition(uint32_t x, uint32_t y) {
  // The buffers lie in 16 KB logical pages: pixel (305, 305) is byte 195505, which is byte 15281
  // of page 11.
  const uint32_t offset = y * 640 + x;
  return pc_->LogicalPage(reader_->Video().CompositionHandle(), uint16_t(offset / 16384))[offset % 16384];
}

uint8_t ReaderRig::Background(uint32_t x, uint32_t y) {
  const uint32_t offset = y * 640 + x;
  return pc_->LogicalPage(reader_->Video().BackgroundHandle(), uint16_t(offset / 16384))[offset % 16384];
}

::testing::AssertionResult ReaderRig::CellOnScreen(uint16_t row, uint16_t col, uint8_t character,
                                                   bool link) const {
  const uint8_t ink = link ? article::LinkInk : article::PlainInk;
  for (uint32_t r = 0; r < 16; ++r) {
    // Row 14 of a link's cell is solid ink, the underline, whatever the glyph holds there.
    const uint8_t bits = (link && r == 14) ? 0xFF : FixtureGlyphRow(character, r);
    for (uint32_t x = 0; x < 8; ++x) {
      const uint8_t expected = (bits & (0x80 >> x)) ? ink : article::CellBackground;
      const uint32_t px = 125 + 8u * col + x, py = 24 + 16u * row + r;
      if (Screen(px, py) != expected)
        return ::testing::AssertionFailure() << "cell (" << row << ", " << col << ") pixel (" << px << ", "
                                             << py << ") is " << int(Screen(px, py)) << ", expected "
                                             << int(expected);
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace folio::test
