#pragma once

// The Teams pane: how many teams the user is in and how many invitations
// wait, with the way to the teams window. Teams live in the hosted cloud:
// without a session or a connected client, or when the team service says
// teams are not implemented, the pane asks for Cloud Sync instead.
//
// The figures open on the state's cached counts and are then asked of the
// team service, and again whenever the user's teams change; the notice
// shows from the start of each refresh until the teams have answered.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace mw::models {
struct MarblewickError;
}
namespace mw::state {
class AppState;
}

namespace mw::views::settings {

class CloudAccount;

struct TeamsPaneParts {
  // The cached counts, the client's connection and the team queries.
  state::AppState& state;
  // Whether a session lives.
  CloudAccount& cloud;
  // Opens an auxiliary window by its id ("teams").
  std::function<void(const QString& id)> open_window;
};

class TeamsPaneController : public QObject {
  Q_OBJECT
  // clang-format off
  Q_PROPERTY(bool isMarblewickCloudConnected READ is_marblewick_cloud_connected NOTIFY teamStateChanged)
  Q_PROPERTY(bool teamsAvailable READ teams_available NOTIFY teamStateChanged)
  // Both of the above: the team sections show, else the Cloud Sync notice.
  Q_PROPERTY(bool showsTeams READ shows_teams NOTIFY teamStateChanged)
  Q_PROPERTY(int teamCount READ team_count NOTIFY teamStateChanged)
  Q_PROPERTY(int invitationCount READ invitation_count NOTIFY teamStateChanged)
  // clang-format on

 public:
  static constexpr const char* teams_window = "teams";

  explicit TeamsPaneController(TeamsPaneParts parts, QObject* parent = nullptr);
  ~TeamsPaneController() override;
  TeamsPaneController(const TeamsPaneController&) = delete;
  TeamsPaneController& operator=(const TeamsPaneController&) = delete;

  // A team query failed because teams are not there at all (its text says
  // "not implemented", in any case), not because the cloud could not be
  // reached.
  [[nodiscard]] static bool means_not_implemented(const models::MarblewickError& error);

  [[nodiscard]] bool is_marblewick_cloud_connected() const noexcept { return connected_; }
  [[nodiscard]] bool teams_available() const noexcept { return available_; }
  [[nodiscard]] bool shows_teams() const noexcept { return connected_ && available_; }
  [[nodiscard]] int team_count() const noexcept { return team_count_; }
  [[nodiscard]] int invitation_count() const noexcept { return invitation_count_; }

  // The cached counts, then a fresh load.
  Q_INVOKABLE void appear() { (void)appeared(); }
  Q_INVOKABLE void loadTeamData();
  // "Manage Teams".
  Q_INVOKABLE void manageTeams();

  // The running tasks, for tests that wait on them.
  [[nodiscard]] QCoro::Task<void> appeared();
  [[nodiscard]] QCoro::Task<void> load_team_data();

 signals:
  void teamStateChanged();

 private:
  void set_connected(bool connected);
  void set_available(bool available);
  void set_team_count(int count);
  void set_invitation_count(int count);

  TeamsPaneParts parts_;
  bool connected_ = false;
  bool available_ = false;
  int team_count_ = 0;
  int invitation_count_ = 0;
};

}  // namespace mw::views::settings
