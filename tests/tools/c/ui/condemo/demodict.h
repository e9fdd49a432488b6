// condemo's sub-commands of the selection dictionaries (DIR is the tools
// folder; the screens come from the tools.lbr found through KTEXEDIR or
// EXECDIR; a SET of "-" is no letter set at all):
//   mktypeac DIR GROUP N       DIR/typeac.dbt (made when missing) gets N
//                              more types of GROUP: letters A-Z, a-z, 0-9
//                              after those the group has, names
//                              "Подсистема NN"
//   typemenu DIR GROUP SET MAX the type menu over SET; prints the set
//                              and "beeps N" (of the headless console)
//   typepick DIR GROUP SET [H] the type pick list; prints "0 L NAME" or 1
//   typeview DIR GROUP SET [H] the type view
//   monitor DIR GROUP SET [H]  the subsystem monitor (height -1 unless
//                              given); prints "0 L NAME" or -1
//   mkescseq FILE CODE NAME SEQ  FILE (made when missing) gets the
//                              sequence; a refused insert prints its status
//   escseq DIR [--pick]        the escape-sequence dictionary; --pick
//                              prints "CODE SEQ" of the chosen one, else
//                              the closing status
//   escseq-get DIR CODE        prints the sequence (empty when none)
//   mknamealg DIR GROUP NUM NAME [W H]  DIR/namealg.dbt (made when
//                              missing) gets the algorithm name
//   namealg-get DIR GROUP NUM  prints the name (empty when none)
//   algdict DIR GROUP DEFAULT [X Y]  the algorithm pick list; prints the
//                              number and the name
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoDictCommand(const std::vector<std::string>& args, int* exitCode);
