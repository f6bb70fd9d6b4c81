#pragma once

// Every text that Murno shows a person, in Czech, in one place. Each area of the program has
// a namespace of its own; a stage names its texts from here instead of spelling them inline.
// Texts that carry a value are written as prefixes or as small functions next to their parts.
namespace Texts {

// ---------------------------------------------------------------------------------------
// Shared by every layer
namespace Common {
}  // namespace Common

// ---------------------------------------------------------------------------------------
// Settings file, stored passwords, folders
namespace Settings {
}  // namespace Settings

// ---------------------------------------------------------------------------------------
// The backup run: dump request, FTP session and walk, packing
namespace Backup {
}  // namespace Backup

// ---------------------------------------------------------------------------------------
// Packing the archive
namespace Packing {
}  // namespace Packing

// ---------------------------------------------------------------------------------------
// Secure transport: TLS, SSH, trusted server identities
namespace Security {
}  // namespace Security

// ---------------------------------------------------------------------------------------
// Main window and Preferences dialog
namespace Window {
}  // namespace Window

// ---------------------------------------------------------------------------------------
// The command-line tool
namespace Cli {
}  // namespace Cli

}  // namespace Texts
