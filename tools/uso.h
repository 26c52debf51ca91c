#pragma once
// A wrong command line of danfe (exit 2), as opposed to a failure of the work
// (exit 1).
#include <stdexcept>
#include <string>

namespace corvexa::cli {

// A failure of danfe's own work (a folder it cannot make, a file without
// NF-e); its message is shown as the library's are.
struct Falha : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `mensagem` says what is wrong, in front of the usage of the subcommand that
// `comando` names (empty: the one that was called).
struct ErroDeUso {
    std::string comando;
    std::string mensagem;
};

}  // namespace corvexa::cli
