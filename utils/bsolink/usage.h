#pragma once

namespace tarn::bso {

inline constexpr const char* kHelp = R"(Usage: bsolink [--system DIR] [--outbound DIR] [--inbound DIR] [--zone N]
               [--busy-timeout SECONDS] [out | in]
       bsolink --help | --version

Links the message store with binkd. Outbound: every packet, request file
and file attach waiting in the message folder for a FidoNet system is
handed to binkd's outbound (a flow file line per file, .req for requests;
crash mail as .clo, other mail as .flo; other zones in outbound.00z) and
its carrier message removed. Inbound: every packet binkd received is read
and its messages for this system become TOVE messages for tovenet to
import; the packet goes once they are all on the disk. Damaged packets,
packets with mail for other systems and archived bundles are set aside
(.bad, .foreign, .bundle) and told. "out" or "in" does one half only.

--system DIR        the system folder (default: the current folder)
--outbound DIR      binkd's outbound for the default zone
--inbound DIR       binkd's inbound
--zone N            the default zone (else the zone of the file header)
--busy-timeout S    a node's busy flag older than S seconds counts as left
                    by a dead session (default 43200; 0: never)

Files: bsolink.ctl, tarn.cfg, header, nodelist.dat, rezevavo.dat and
rezevavo.idx in the system folder; the message folder of tarn.cfg.

Environment: TARN_DRIVE_X.

Exit status: 0 when everything was handed over or taken in (a busy node
waits for the next run); 1 when something stayed behind or was set aside
(standard error says what); 2 for a bad command line, control file or
configuration (nothing done).
See bsolink(1) and bsolink.ctl(5).
)";

}  // namespace tarn::bso
