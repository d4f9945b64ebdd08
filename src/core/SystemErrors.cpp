/*
 * Maps an errno value to one of the program's Czech texts through a single switch, so the wording
 * does not depend on the installed locale. Codes without a text of their own fall back to a
 * generic text followed by the number.
 */
#include "core/SystemErrors.h"

#include <cerrno>

#include "core/MessageTexts.h"

namespace core {

std::string SystemErrorText(int err) {
    switch (err) {
        case ENOENT:
            return std::string(texts::SystemNoEntry1);
        case EACCES:
            return std::string(texts::SystemAccess1);
        case EPERM:
            return std::string(texts::SystemNotPermitted1);
        case EISDIR:
            return std::string(texts::SystemIsFolder1);
        case ENOTDIR:
            return std::string(texts::SystemNotFolder1);
        case EEXIST:
            return std::string(texts::SystemExists1);
        case ELOOP:
            return std::string(texts::SystemLinkLoop1);
        case ENAMETOOLONG:
            return std::string(texts::SystemNameTooLong1);
        case ENOSPC:
            return std::string(texts::SystemNoSpace1);
        case EDQUOT:
            return std::string(texts::SystemQuota1);
        case EROFS:
            return std::string(texts::SystemReadOnly1);
        case EFBIG:
            return std::string(texts::SystemTooBig1);
        case EIO:
            return std::string(texts::SystemIo1);
        case EBUSY:
            return std::string(texts::SystemBusy1);
        case ETXTBSY:
            return std::string(texts::SystemTextBusy1);
        case ENOTTY:
            return std::string(texts::SystemNotTty1);
        case ENXIO:
            return std::string(texts::SystemNoDeviceAddress1);
        case ENODEV:
            return std::string(texts::SystemNoDevice1);
        // Both open-file limits, per process and system-wide, read the same to the user.
        case EMFILE:
        case ENFILE:
            return std::string(texts::SystemTooManyFiles1);
        case ENOMEM:
            return std::string(texts::SystemNoMemory1);
        case EINVAL:
            return std::string(texts::SystemInvalid1);
        case EAGAIN:
            // Case labels must be distinct values. A code the platform defines equal to one
            // already here, as EWOULDBLOCK is to EAGAIN on Linux, cannot get a case of its own.
            return std::string(texts::SystemAgain1);
        case EINTR:
            return std::string(texts::SystemInterrupted1);
        case ENOTEMPTY:
            return std::string(texts::SystemNotEmpty1);
        case EXDEV:
            return std::string(texts::SystemCrossDevice1);
        case EPIPE:
            return std::string(texts::SystemPipe1);
        case ETIMEDOUT:
            return std::string(texts::SystemTimedOut1);
        case ESTALE:
            return std::string(texts::SystemStale1);
        default:
            // std::to_string writes the plain decimal number, so errno 71 gives the generic text
            // followed directly by 71; any separating space must be in the text itself.
            return std::string(texts::SystemErrorOther1) + std::to_string(err);
    }
}

}  // namespace core
