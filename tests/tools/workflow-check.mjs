// A workflow file checked by GitHub's own workflow parser, the one behind
// the GitHub Actions extension for VS Code (@actions/workflow-parser): the
// syntax, the keys and their values, the expressions. Prints each error with
// its line; ends with 1 when there is one.
// Usage: node workflow-check.mjs FOLDER FILE (FOLDER: where npm installed the parser)
import { readFileSync } from "node:fs";
import { register } from "node:module";
import { pathToFileURL } from "node:url";

// The parser imports its schema, a JSON file, without the import attribute
// that Node.js asks for: the attribute is added here.
register(
    "data:text/javascript," +
        encodeURIComponent(`export async function load(url, context, next) {
            return next(url, url.endsWith(".json") ? { ...context, importAttributes: { type: "json" }, importAssertions: { type: "json" } } : context);
        }`));

const [folder, name] = process.argv.slice(2);
const parser = await import(pathToFileURL(`${folder}/node_modules/@actions/workflow-parser/dist/index.js`).href);
const parsed = parser.parseWorkflow({ name, content: readFileSync(name, "utf8") }, new parser.NoOperationTraceWriter());
let errors = parsed.context.errors.getErrors();
if (errors.length === 0 && parsed.value !== undefined) {
    const workflow = await parser.convertWorkflowTemplate(parsed.context, parsed.value);
    errors = [...(workflow.errors ?? []), ...parsed.context.errors.getErrors()];
}
for (const error of errors) console.log(error.message ?? JSON.stringify(error));
process.exit(errors.length === 0 ? 0 : 1);
