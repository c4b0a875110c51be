// Every piece of the page's script is a module as Node reads one: the pure logic (logic/*.js,
// which Node's tests load as they are) and one module per concern (the other *.js). The build
// joins each in, in the order of view/CMakeLists.txt, as defineModule("./NAME.js", (module) => {
// its text }), so a module names what it takes from another with require, after that one, and
// what it offers in module.exports; nothing else is shared.
const pageModules = new Map();
const require = (name) => {
  if (!pageModules.has(name)) throw new Error("the page has no module " + name + " yet");
  return pageModules.get(name);
};
const defineModule = (name, body) => {
  if (pageModules.has(name)) throw new Error("the page has two modules " + name);
  const module = { exports: {} };
  body(module);
  pageModules.set(name, module.exports);
};
