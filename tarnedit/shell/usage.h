#pragma once

namespace tarn::edit {

inline constexpr const char* kHelp = R"(Usage: tarnedit
       tarnedit --help | --version

The TARN system editor: a full-screen menu program that works in the current
directory (the installation's system directory). It needs a terminal of at
least 80 x 25; keys may also come from a pipe (printf 'cc' | tarnedit compiles
tarn.ini).

  Configuration  Compile tarn.ini into tarn.cfg, color.cfg, magic.sys,
                 tove.Sys and header; Edit TARN.INI
  Events         Compile event.ini into event.dat and check the daily
                 schedule; Edit EVENT.INI
  Nodelist       Primary: edit nodelist.dat (Ctrl-J (Ctrl-Enter where the
                 terminal sends it) ends a record's form); Secondary: browse
                 rezevavo.dat and add systems to nodelist.dat and linker.ctl;
                 Compile Secondary: compile a FidoNet nodelist into
                 rezevavo.dat/.idx
  Index          Primary: build nodelist.BPL; Secondary: rebuild rezevavo.idx

Files (current directory): tarn.ini, event.ini, tarn.cfg, color.cfg,
magic.sys, tove.Sys, header, event.dat, nodelist.dat, nodelist.BPL,
rezevavo.dat, rezevavo.idx, linker.ctl, *.bak (the editor's backups).

Environment: TERM (a terminal type the terminal database knows),
TARN_DRIVE_X (the folder for DOS drive X: in configured paths), TARN_CLOCK
("YYYY-MM-DD HH:MM:SS", a fixed starting moment for the clock).

Exit status: 0 after Quit or Esc (also after a compile ended by "String
Overflow"); 1 when the terminal cannot be used, or when keys from a pipe ended
in a question, box or form that Esc does not close (standard error says which).
See tarnedit(1).
)";

}  // namespace tarn::edit
