// The connection log's line and its appends from several threads, and the query
// queue shared by two threads. No Qt: these also run under ThreadSanitizer.
#include "app/connection_log.h"
#include "app/text_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Hours, minutes and seconds are padded with spaces to width 2, and the millisecond is printed
// plain, so 7:08:09.012 gives "  7: 8: 9 12". The date keeps its zero padding, and the prefix
// reads "connet" as written.
TEST(DemoConnectionLog, LineFormat) {
  LocalTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 5;
  t.hour = 7;
  t.minute = 8;
  t.second = 9;
  t.millisecond = 12;
  EXPECT_EQ(FormatConnectLine(1, "127.0.0.2", t),
            "connet=1,ip:127.0.0.2,time:2024-03-05:  7: 8: 9 12, \n");
  t.hour = 23;
  t.minute = 59;
  t.second = 58;
  t.millisecond = 999;
  EXPECT_EQ(FormatConnectLine(0, "10.0.0.1", t), "connet=0,ip:10.0.0.1,time:2024-03-05: 23:59:58 999, \n");
}

// Three threads write 100 lines each into one file. Thread t's address 127.0.0.(t+2) and
// millisecond i make all 300 lines different, so 300 distinct whole lines means none was lost,
// split or merged.
TEST(DemoConnectionLog, ConcurrentAppendsKeepWholeLines) {
  char pattern[] = "/tmp/kxdemo_log_XXXXXX";
  // mkdtemp fills the XXXXXX in pattern in place, so pattern then names the created directory.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/connet.log";
  const ConnectionLog log(path);
  constexpr int kThreads = 3;
  constexpr int kLines = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      LocalTime time;
      for (int i = 0; i < kLines; ++i) {
        time.millisecond = i;
        log.Append(FormatConnectLine(t % 2, "127.0.0." + std::to_string(t + 2), time));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::ifstream in(path);
  std::string line;
  int count = 0;
  std::set<std::string> seen;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_EQ(line.rfind("connet=", 0), 0u) << line;
    // getline drops the newline, leaving the trailing comma and blank.
    ASSERT_EQ(line.substr(line.size() - 2), ", ") << line;
    seen.insert(line);
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  std::remove(path.c_str());
  rmdir(pattern);

  // A file that cannot be opened drops the line.
  EXPECT_FALSE(ConnectionLog("/nonexistent-dir/connet.log").Append("x\n"));
}

// One producer and one consumer, which polls TryPop and yields when the queue is empty. The
// numbers must come out in push order, and the queue must be empty after the last one.
TEST(DemoTextQueue, OneProducerOneConsumerKeepOrder) {
  TextQueue queue;
  constexpr int kItems = 2000;
  std::thread producer([&queue] {
    for (int i = 0; i < kItems; ++i) queue.Push(std::to_string(i));
  });
  std::vector<int> got;
  while (static_cast<int>(got.size()) < kItems) {
    std::string text;
    if (queue.TryPop(&text)) got.push_back(std::stoi(text));
    else std::this_thread::yield();
  }
  producer.join();
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i);
  std::string rest;
  EXPECT_FALSE(queue.TryPop(&rest));
}
