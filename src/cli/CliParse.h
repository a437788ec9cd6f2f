#pragma once

class TCliArguments;
class TCliOutput;

// tabulon-cli parse [--delimiter C | --delimiter-code N] [--quote C | --quote-code N]
//                   [--raw | --count] FILE
int RunParseCommand(TCliArguments& arguments, TCliOutput& output);
