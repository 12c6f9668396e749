// main.cpp --
//
//	seqdelta: compares files and directories line by line with the
//	SeqDelta engine and prints the differences in the formats of GNU diff,
//	taking GNU diff's options beside the package's own.

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "engine.h"
#include "options.h"
#include "output.h"
#include "session.h"
#include "trouble.h"

namespace {

int
Run(
    int argc,
    char **argv)
{
    using namespace seqdelta;
    const std::vector<std::string> args(argv + 1, argv + argc);
    Engine engine(argv[0]);
    Output out;
    try {
	const Settings settings = ParseCommandLine(args);
	if (settings.help) {
	    out << UsageText(engine.Version());
	    out.Flush();
	    return 0;
	}
	if (settings.version) {
	    out << "seqdelta " + engine.Version() + "\n";
	    out.Flush();
	    return 0;
	}
	if (!settings.patterns.empty()) {
	    CheckRewritePatterns(settings, engine);
	}
	const std::vector<std::string> &operands = settings.operands;
	if (operands.empty()) {
	    throw UsageError("missing operand");
	}
	if (operands.size() == 1) {
	    throw UsageError("missing operand after '" + operands[0] + "'");
	}
	if (operands.size() > 2) {
	    throw UsageError("extra operand '" + operands[2] + "'");
	}
	Session session(settings, engine, out);
	const int status = session.CompareOperands();
	out.Flush();
	return status;
    } catch (const UsageError &error) {
	out.Flush();
	std::fprintf(stderr, "seqdelta: %s\n"
		"seqdelta: Try 'seqdelta --help' for more information.\n",
		error.what());
    } catch (const Trouble &trouble) {
	try {
	    out.Flush();
	} catch (const Trouble &) {
	}
	std::fprintf(stderr, "seqdelta: %s\n", trouble.what());
    }
    return 2;
}

} // namespace

int
main(
    int argc,
    char **argv)
{
    // Display widths of characters for the side-by-side format follow the
    // locale, as diff's do.
    std::setlocale(LC_CTYPE, "");
    return Run(argc, argv);
}
