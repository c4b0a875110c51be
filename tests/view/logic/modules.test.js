"use strict";
// The page's modules as the build joins them: each takes what it uses of another's through require,
// from a module joined before it, and only names that module offers.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");

const VIEW = path.join(__dirname, "../../../view");
// The modules in the order view/CMakeLists.txt joins them.
const joined = () => {
  const list = fs.readFileSync(path.join(VIEW, "CMakeLists.txt"), "utf8").match(/set\(MORLAN_PAGE_MODULES([^)]*)\)/)[1];
  return list.trim().split(/\s+/).map((file) => ({ name: "./" + path.basename(file), text: fs.readFileSync(path.join(VIEW, file), "utf8") }));
};

// The code without comments, strings and regular expressions, each made a blank.
const codeOnly = (text) => {
  let out = "", last = "";
  for (let k = 0; k < text.length; ) {
    const c = text[k];
    let skip = 0;
    if (c === "/" && text[k + 1] === "/") skip = text.indexOf("\n", k) < 0 ? text.length - k : text.indexOf("\n", k) - k;
    else if (c === "/" && text[k + 1] === "*") skip = text.indexOf("*/", k + 2) + 2 - k;
    else if (c === '"' || c === "'" || c === "`" || (c === "/" && /[(,=:[!&|?{};]|^$/.test(last))) {
      let j = k + 1, inClass = false;
      for (; j < text.length && (text[j] !== c || inClass); j++) {
        if (text[j] === "\\") j++;
        else if (c === "/" && (text[j] === "[" || text[j] === "]")) inClass = text[j] === "[";
      }
      skip = j + 1 - k;
    }
    if (skip > 0) { out += " "; k += skip; last = '"'; continue; }
    out += c;
    if (!/\s/.test(c)) last = c;
    k++;
  }
  return out;
};
const IDENTIFIER = /(?<![\w$.])[A-Za-z_$][\w$]*/g;
// The names a module declares anywhere: constants, variables, parameters and loop variables.
const declared = (code) => {
  const names = new Set();
  const add = (list) => { for (const n of list.match(IDENTIFIER) ?? []) names.add(n); };
  for (const m of code.matchAll(/\b(?:const|let|var)\s+(\{[^}]*\}|\[[^\]]*\]|[\w$]+)/g)) add(m[1]);
  for (const m of code.matchAll(/,\s*([\w$]+)\s*=(?![=>])/g)) names.add(m[1]);
  for (const m of code.matchAll(/\(([^()]*)\)\s*=>/g)) add(m[1].replace(/=[^,]*/g, ""));
  for (const m of code.matchAll(/([\w$]+)\s*=>/g)) names.add(m[1]);
  return names;
};
const required = (code) => Array.from(code.matchAll(/(?:const\s+(\{[^}]*\}|[\w$]+)\s*=\s*)?require\(\s*\)/g));
const exportsOf = (code) => {
  const m = code.match(/module\.exports\s*=\s*\{([^}]*)\}/);
  return new Set(m ? m[1].match(IDENTIFIER) : []);
};

test("each page module takes another's names through require, from one joined before it", () => {
  const modules = joined(), offered = new Map();
  for (const { name, text } of modules) {
    const code = codeOnly(text);
    // require's argument is a string, blanked above: the text gives the names in order.
    const froms = Array.from(text.matchAll(/require\("(\.\/[\w.-]+)"\)/g), (m) => m[1]);
    const takes = required(code);
    assert.strictEqual(takes.length, froms.length, name + ": a require the check cannot read");
    const own = declared(code);
    takes.forEach((m, k) => {
      assert.ok(offered.has(froms[k]), name + " requires " + froms[k] + ", which is not joined before it");
      if (m[1]?.startsWith("{")) {
        for (const n of m[1].match(IDENTIFIER)) assert.ok(offered.get(froms[k]).has(n), name + " takes " + n + ", which " + froms[k] + " does not offer");
      }
    });
    // A module taken whole is used as Name.member, which the check below does not see.
    const whole = new Set(froms.filter((from, k) => takes[k][1] !== undefined && !takes[k][1].startsWith("{")));
    for (const [from, names] of offered) {
      if (whole.has(from)) continue;
      for (const n of names) {
        const used = new RegExp("(?<![\\w$.])" + n.replace("$", "\\$") + "(?![\\w$])(?!\\s*:(?!:))").test(code);
        assert.ok(!used || own.has(n), name + " uses " + n + " of " + from + " without requiring it");
      }
    }
    assert.ok(!offered.has(name), "two modules " + name);
    offered.set(name, exportsOf(code));
  }
});
