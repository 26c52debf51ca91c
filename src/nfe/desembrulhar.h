#pragma once
// NF-e kept inside other elements (an authorised NF-e in "nfeProc", a
// batch): the reading of the library's C++ functions and of danfe can take
// them out, where the exported functions read only top-level NF-e.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/texto.h"

namespace corvexa::nfe {

// The NF-e of a text that has none at the top level: the text of each "NFe"
// element found deeper (an "nfeProc" file: the NF-e with its authorisation
// protocol; a batch of several), in document order, side by side as the
// library reads them. Names are compared as the library's reader compares
// them (letter case ignored); an NF-e inside another one goes with it.
struct NFeEncontradas {
    texto::Ansi texto;       // as the library reads it
    size_t quantidade = 0;   // NF-e found
    std::string envolvente;  // the element around the first one ("nfeProc"), UTF-8
};

// Nothing when the text holds NF-e at the top level, holds none at all, or is
// no XML the library reads (it then reads the text as it stands).
std::optional<NFeEncontradas> DesembrulharNFe(const texto::Ansi& xml);

}  // namespace corvexa::nfe
