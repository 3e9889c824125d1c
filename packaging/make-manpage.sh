#!/bin/sh
# Writes the manual page of lumivault-cli from its own --help, so the page lists exactly the
# commands the program has: make-manpage.sh CLI VERSION OUT.1.gz
set -eu
cli=$1 version=$2 out=$3
tmp="$out.tmp"
{
  printf '.TH LUMIVAULT-CLI 1 "" "Lumi Vault %s" "User Commands"\n' "$version"
  printf '.SH NAME\nlumivault-cli \\- catalogue videos and their still frames without a window\n'
  printf '.SH SYNOPSIS\n.B lumivault-cli\n[\\fB\\-\\-settings\\-dir\\fR \\fIDIR\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR]\n'
  printf '.br\n.B lumivault-cli\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n'
  printf '.SH DESCRIPTION\n'
  printf 'lumivault-cli is the headless front end of Lumi Vault, the desktop video cataloguer. It works on\n'
  printf 'the same settings folder and library database as the desktop program: adding library paths,\n'
  printf 'rescanning, generating videostrips, listing and searching the library.\n'
  printf '.PP\nThe settings folder is \\fIDIR\\fR, else \\fB$LUMIVAULT_SETTINGS_DIR\\fR, else the desktop program'"'"'s own.\n'
  printf 'Output is plain text, one record a line, fields separated by a tab.\n'
  printf '.SH COMMANDS\n'
  # Each command is a line with two leading spaces (its synopsis) followed by one with six
  # (its summary).
  "$cli" --help | awk '
    function esc(s) { gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s); if (s ~ /^[.\047]/) s = "\\&" s; return s }
    /^      / { sub(/^ +/, ""); print esc($0); next }
    /^  [^ ]/ { sub(/^ +/, ""); print ".TP"; print "\\fB" esc($0) "\\fR"; next }
  '
  printf '.SH EXIT STATUS\n0 success, 1 a usage or set-up error, 2 some items failed (named on standard error).\n'
  printf '.SH ENVIRONMENT\n.TP\n.B LUMIVAULT_SETTINGS_DIR\nThe settings folder, unless \\fB\\-\\-settings\\-dir\\fR is given.\n'
  printf '.SH SEE ALSO\n.BR lumivault (1)\n'
} > "$tmp"
gzip -9n < "$tmp" > "$out"
rm -f "$tmp"
