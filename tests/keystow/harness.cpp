/*
 * Drives the token reader and the loader against the fake resident, from single tokens through one
 * macro source to a whole run of the program.
 */
#include "harness.h"

#include "keystow/macro_file.h"
#include "protocol/services.h"

namespace keystow::testing {

std::vector<uint16_t> TokenSetup::all_codes() {
  std::vector<uint16_t> codes;
  // Each token says where the next one starts, so the loop ends only because every read moves
  // forward.
  for (size_t p = 0; p < text.source().length;) {
    const Token token = reader.read_token(p, text.source().length);
    codes.push_back(token.code);
    p = token.position;
  }
  return codes;
}

std::vector<uint16_t> TokenSetup::key_code_arguments() const {
  std::vector<uint16_t> found;
  for (const Call& call : setup.resident.calls_of(protocol::kKeyCodeFor))
    found.push_back(call.args[0]);
  return found;
}

int LoaderSetup::compile(const std::string& source) {
  ExactText text(source);
  const MacroAreas areas{ws.description, CompilerAreas{ws.output, ws.blank_description}};
  return compile_macro_source(*setup.b, host, areas, text.source());
}

int LoaderSetup::run(const std::vector<std::string>& args) {
  // run() lays out its own workspace; a fresh binding keeps it the only one.
  setup.b = std::make_unique<binding::Binding>(setup.link);
  return keystow::run(*setup.b, host, support::ArgList(args).args());
}

int LoaderSetup::run_losing_after(int answered, const std::vector<std::string>& args) {
  // Set on the link rather than the binding, since run() replaces the binding but keeps the link.
  setup.link.hang_up_after(answered);
  return run(args);
}

}  // namespace keystow::testing
