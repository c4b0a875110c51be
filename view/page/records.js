// What each run's record says (how its report was made): a line per run in the header, a banner
// for runs made with warnings, and the report's test redone over each clade's own presence ESS.
// Without any record none of it shows.
const { D, N, R, esc, thousands, runsWith } = require("./data.js");

const RECORDED = D.runs.filter((r) => r.record).length;
const ESS = D.betaSigEss !== undefined;
const betaRunsEss = ESS ? runsWith(D.betaSigEss) : null, scalarRunsEss = ESS ? runsWith(D.scalarSigEss) : null;
// A clade the two tests call differently in some run (where the test over the ESS is known).
const differs = new Uint8Array(N);
if (ESS) {
  const apart = (sigEss, sig) => sigEss !== null && sigEss !== sig;
  for (let r = 0; r < R; r++) {
    for (let i = 0; i < N; i++) {
      if (apart(D.betaSigEss[r][i], D.betaSig[r][i]) || apart(D.scalarSigEss[r][i], D.scalarSig[r][i])) differs[i] = 1;
    }
  }
}
const DIFFERS_TIP = "Significant in some run by one test and not by the other: the report's test counts S \u00d7 (1 \u2212 LhR2) " +
  "independent samples for every clade, the test over the ESS each clade's own effective sample size of its parameter's presence";

const bytes = (n) => {
  if (n === null) return "";
  const k = n < 1e3 ? 0 : n < 1e6 ? 1 : n < 1e9 ? 2 : 3;
  return (k ? String(Number((n / 1e3 ** k).toPrecision(3))) : n) + [" B", " kB", " MB", " GB"][k];
};
// A file as name, size and the first 12 hex digits of its SHA-256; the whole path and digest on hover.
const fileFacts = (f) => (f.path === "" ? "\u2013" : '<span title="' + esc(f.path) + (f.sha256 ? "\nSHA-256 " + esc(f.sha256) : "") + '">' +
  esc(f.path.replace(/^.*[\\/]/, "")) + " " + bytes(f.bytes) + (f.sha256 ? " <code>" + esc(f.sha256.slice(0, 12)) + "</code>" : "") + "</span>");
const thinning = (rec) => (rec.thinSamples !== null ? thousands(rec.thinSamples) + " samples" : rec.thinEvery > 1 ? "every " + rec.thinEvery : "none");
const perKind = (rec) => Object.entries(rec.perKind).map(([kind, n]) => thousands(n) + " " + esc(kind)).join(", ");
const warningList = (rec) => {
  if (rec.warnings === 0) return "none";
  const held = rec.warnings - rec.shown.length;
  return "<details><summary>" + thousands(rec.warnings) + " (" + perKind(rec) + ')</summary><div class="texts"><ol>' +
    rec.shown.map((w) => "<li>" + esc(w) + "</li>").join("") + "</ol>" +
    (held > 0 ? "<p>" + thousands(held) + " more were counted but not kept in the record.</p>" : "") + "</div></details>";
};
const recordRow = (run) => {
  const rec = run.record, name = "<th>" + esc(run.name) + "</th>";
  if (!rec) return '<tr class="none">' + name + '<td colspan="9">no record (made by an older version or elsewhere)</td></tr>';
  const kept = thousands(rec.kept) + (rec.first !== null ? " (" + thousands(rec.first) + "\u2013" + thousands(rec.last) + ")" : "");
  return "<tr" + (rec.warnings ? ' class="warned"' : "") + ' title="' + esc(rec.file) + '">' + name +
    [fileFacts(rec.tree), fileFacts(rec.varrates), fileFacts(rec.log), esc(rec.burnin ?? "none"), thinning(rec),
      rec.propagate ? "yes" : "no", esc(rec.taxa), kept, warningList(rec)].map((c) => "<td>" + c + "</td>").join("") + "</tr>";
};

// What a researcher does about a kind of warning; the record lists them all.
const WARNING_ADVICE = {
  "Lh differs": "its log may belong to another run",
  "no common iteration": "its log and VarRates file share no iteration",
  "taxa without tips": "its taxa and the tree's tips do not match",
  "tips without taxa": "its taxa and the tree's tips do not match",
  "likelihood trace": "its likelihood trace has not converged, or its tests rest on about no independent samples",
};
const bannerLine = (run) => {
  const rec = run.record, kinds = Object.keys(rec.perKind);
  const advice = [...new Set(kinds.map((k) => WARNING_ADVICE[k]).filter(Boolean))];
  return esc(run.name) + " was made with " + thousands(rec.warnings) + (rec.warnings === 1 ? " warning (" : " warnings (") + perKind(rec) + "): " +
    (advice.length ? advice.join("; ") + "; " : "check them before trusting its figures; ") + "see the run's record below.";
};

const writeRecords = () => {
  if (!RECORDED) return;
  const warned = D.runs.filter((r) => r.record && r.record.warnings > 0);
  const banner = document.getElementById("banner");
  banner.hidden = warned.length === 0;
  banner.innerHTML = warned.map(bannerLine).join("<br>");
  const box = document.getElementById("records");
  box.hidden = false;
  document.getElementById("record-table").innerHTML = "<thead><tr><th>Record</th><th>Tree</th><th>VarRates</th><th>Log</th>" +
    '<th>Burn-in</th><th>Thinning</th><th>Propagate</th><th>Taxa</th><th title="Samples kept (first\u2013last iteration)">Samples kept</th>' +
    "<th>Warnings</th></tr></thead><tbody>" + D.runs.map(recordRow).join("") + "</tbody>";
};

module.exports = { RECORDED, ESS, betaRunsEss, scalarRunsEss, differs, DIFFERS_TIP, writeRecords };
