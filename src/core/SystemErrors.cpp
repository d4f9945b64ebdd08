#include "core/SystemErrors.h"

#include <cerrno>

namespace core {

std::string SystemErrorText(int err) {
    switch (err) {
        case ENOENT:
            return "soubor nebo složka neexistuje";
        case EACCES:
            return "přístup odepřen";
        case EPERM:
            return "operace není povolena";
        case EISDIR:
            return "je to složka, ne soubor";
        case ENOTDIR:
            return "část cesty není složka";
        case EEXIST:
            return "soubor nebo složka už existuje";
        case ELOOP:
            return "symbolické odkazy tvoří smyčku (nebo jsou příliš hluboko vnořené)";
        case ENAMETOOLONG:
            return "název je příliš dlouhý";
        case ENOSPC:
            return "na disku není místo";
        case EDQUOT:
            return "překročena disková kvóta";
        case EROFS:
            return "systém souborů je jen pro čtení";
        case EFBIG:
            return "soubor je příliš velký";
        case EIO:
            return "chyba čtení nebo zápisu";
        case EBUSY:
            return "zařízení používá jiný program";
        case ETXTBSY:
            return "soubor je právě používán";
        case ENOTTY:
            return "není to sériový port (terminál)";
        case ENXIO:
            return "zařízení není připojeno";
        case ENODEV:
            return "zařízení neexistuje";
        case EMFILE:
        case ENFILE:
            return "příliš mnoho otevřených souborů";
        case ENOMEM:
            return "nedostatek paměti";
        case EINVAL:
            return "neplatný argument";
        case EAGAIN:
            return "prostředek je dočasně nedostupný";
        case EINTR:
            return "přerušeno signálem";
        case ENOTEMPTY:
            return "složka není prázdná";
        case EXDEV:
            return "přes hranici systému souborů nelze";
        case EPIPE:
            return "spojení na druhé straně je uzavřené";
        case ETIMEDOUT:
            return "vypršel čas";
        case ESTALE:
            return "zastaralý odkaz na síťový soubor";
        default:
            return "systémová chyba " + std::to_string(err);
    }
}

}  // namespace core
