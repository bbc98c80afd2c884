// The macro machine in `halyard shell`: its keys typed into the command's
// pseudo-terminal through the key table, the user's keys read through the
// input reader, and the store fetched from the resident and fetched again
// each time it changes.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "halyard/machine/machine.h"
#include "halyard/posix/shell/screen_model.h"
#include "halyard/posix/shell/session.h"
#include "halyard/posix/store_image.h"
#include "host/posix/os.h"

namespace halyard::shell {

class ShellMachine final : public KeyUser, public machine::Terminal, public machine::RunLog {
 public:
  ShellMachine(host::posix::Os& os, std::string dir, Session& session, const KeyTable& table,
               uint16_t stop_key);
  ~ShellMachine();
  // Fetches the store and asks to hear of its next change; false when no
  // resident answers.
  bool connect();

  // KeyUser
  bool user_key(uint16_t key) override;
  void command_output(std::span<const uint8_t> bytes) override { model_.feed(bytes); }
  void resized(int rows, int columns) override { model_.resize(rows, columns); }
  int64_t work(int64_t now_ms) override;
  // The played records go once the run's first keys have.
  void typed_sent() override;
  int descriptor() const override { return watch_; }
  void descriptor_ready(int64_t now_ms) override;

  // machine::Terminal
  bool type(uint16_t key) override;
  bool typed_all_read() const override;
  machine::ScreenSize screen_size() const override { return {model_.columns(), model_.rows()}; }
  void read_chars(int column, int row, std::span<uint8_t> into) const override;
  bool open_box(const machine::BoxArea& area) override;
  void put_chars(int column, int row, std::span<const uint8_t> chars,
                 machine::Shade shade) override;
  void close_box() override;
  uint32_t ticks() const override;

  // machine::RunLog: kept in the resident's played log, beside MacroRun's.
  void record_hot_key_run(int slot, const MacroStore&) override {
    played_.push_back(kPlayedHotCommand + std::to_string(slot));
  }
  void record_dropped_run(int slot) override {
    played_.push_back(kPlayedDroppedCommand + std::to_string(slot));
  }

 private:
  // A client's MacroRuns wait, once it has ended, until its terminal has
  // settled: the shell it ran from has the terminal back in the modes of
  // its own line editing, so typed keys are neither echoed by the line
  // discipline nor read in the modes the client ran in.
  struct Settling {
    uint32_t client = 0;
    tcflag_t modes = 0;     // ICANON and ECHO while the client ran
    int64_t until_ms = -1;  // -1: the client has not ended yet
  };

  bool ask_for_change();
  // Sent without waiting for the answer: the run goes on meanwhile.
  void tell_played(const std::string& command);
  void take_runs(std::string_view lines);
  bool settled(const Settling& s, int64_t now_ms) const;
  // Tells the machine of the ended clients whose terminal has settled; true
  // while some has not.
  bool settle_runs(int64_t now_ms);
  void resident_gone();
  void update_wanted();

  host::posix::Os& os_;
  std::string dir_;
  Session& session_;
  const KeyTable& table_;
  uint16_t stop_key_;
  ImageStore store_;
  ScreenModel model_;
  machine::Machine machine_;
  std::string digest_;
  int watch_ = -1;  // the connection that answers when the store changes
  std::string answer_;
  std::vector<Settling> settling_;
  std::vector<std::string> played_;  // records for the played log, not sent yet
  bool running_ = false;
  bool gone_ = false;
};

}  // namespace halyard::shell
