// Numbers of the host's own interfaces, classes, protocols, services, implementations and
// error codes.
//
// Host interfaces that plug-ins call by number get a C++ interface of ours with a role name
// and `static constexpr PMIID kIID` equal to that number; each number is listed here once,
// with its role and a line on what it is. Objects of the stand-in that plug-ins never name
// by number take IDs from 0xF0000000 up, a range no plug-in prefix reaches.
#pragma once

#include "host/core/ids.h"

// The host itself, as the object model sees it: one more plug-in, registered first.
inline constexpr PluginID kHostPluginID{0xF0000000};

// Reserved: every boss answers it with itself (as IPMUnknown).
inline constexpr PMIID kIID_IUNKNOWN{0x00000001};

// Interfaces plug-ins call by number.
inline constexpr PMIID kIID_ISUBJECT{281};                // ISubject: attach observers, broadcast changes
inline constexpr PMIID kIID_ISTATUSANDPROGRESS{381};      // IStatusAndProgress on the application: status
                                                          // texts, active progress bars, a 16-bit setting
inline constexpr PMIID kIID_IK2SERVICEREGISTRY{0x120};    // IK2ServiceRegistry on the session
inline constexpr PMIID kIID_IIDLETASK{498};               // IIdleTask: a task run in idle time
inline constexpr PMIID kIID_IDOCUMENT{3586};              // IDocument on a document's root object
inline constexpr PMIID kIID_IWORKSPACE{8705};             // IWorkspace on session and document workspaces
inline constexpr PMIID kIID_IDOCUMENTSIGNALDATA{3614};    // IDocumentSignalData on a document signal
inline constexpr PMIID kIID_IUIDLISTDATA{4097};           // IUIDListData: a UIDList on a command
inline constexpr PMIID kIID_IINTDATA{4098};               // IIntData: a 32-bit integer on a command
inline constexpr PMIID kIID_IBOOLDATA{4099};              // IBoolData: a boolean on a command
inline constexpr PMIID kIID_IUIDDATA{4100};               // IUIDData: a UIDRef (persistent: a UID)
inline constexpr PMIID kIID_ISTRINGDATA{4103};            // IStringData: a PMString on a command
inline constexpr PMIID kIID_ISAVEASCMDDATA{29451};        // ISaveAsCmdData: the file of a save-as command
inline constexpr PMIID kIID_ICLASSIDDATA{364};            // IClassIDData: a ClassID on a command
inline constexpr PMIID kIID_ICOLORDATA{7937};             // IColorData: colour space and components (swatch, command)
inline constexpr PMIID kIID_IPAGEITEMADORNMENTLIST{11301};// IPageItemAdornmentList on page items; also the
                                                          // protocol of page-item changes on their subjects
inline constexpr PMIID kIID_ISELECTIONUTILS{11311};       // ISelectionUtils on the utils boss
inline constexpr PMIID kIID_ICOLORUTILS{90374};           // IColorUtils on the utils boss
inline constexpr PMIID kIID_IDOCFILERECORD{90913};        // IDocFileRecord on a document: its file
inline constexpr PMIID kIID_IFILEURIUTILS{90628};         // IFileURIUtils on the utils boss (host/files)
inline constexpr PMIID kDocumentBooleanSettingIID{580};   // IBoolData on a document's workspace: the document
                                                          // setting that updates switch off (no stand-in yet)
// Interfaces of documents and page items (host/layout; "op N" in the headers is the Nth slot).
inline constexpr PMIID kIID_ILAYERLIST{769};              // ILayerList on a document: its document layers
inline constexpr PMIID kIID_IDOCUMENTLAYER{770};          // IDocumentLayer: name, visible, locked
inline constexpr PMIID kIID_ISPREADLAYER{771};            // ISpreadLayer: a spread's part of a document layer
inline constexpr PMIID kIID_ISPREADLIST{1281};            // ISpreadList on a document: its spreads
inline constexpr PMIID kIID_ISPREADPAGELIST{1282};        // ISpreadPageList on a spread: its pages
inline constexpr PMIID kIID_IPAGELIST{1324};              // IPageList on a document: the document pages
inline constexpr PMIID kIID_IMASTERSPREADLIST{5121};      // IMasterSpreadList on a document: its master spreads
inline constexpr PMIID kIID_IMASTERSPREAD{5122};          // IMasterSpread: a master spread's names
inline constexpr PMIID kIID_IAPPLIEDMASTER{5127};         // IAppliedMaster on a page: the master it shows
inline constexpr PMIID kIID_IMASTEROVERRIDELIST{5129};    // IMasterOverrideList on a page: overridden master items
inline constexpr PMIID kIID_IGEOMETRY{5832};              // IGeometry: bounds of spreads, pages and page items
inline constexpr PMIID kIID_IFRAMEDATA{5837};             // IFrameData on frames: graphic, content, text frame
inline constexpr PMIID kIID_IPATHGEOMETRY{5839};          // IPathGeometry on frames and shapes: their paths
inline constexpr PMIID kIID_IIMAGEGEOMETRY{5844};         // IImageGeometry on image items: unscaled bounds
inline constexpr PMIID kIID_IIMAGEATTRIBUTES{9475};       // IImageAttributes on image items: format, colour
inline constexpr PMIID kIID_IPAGEITEMNAME{11267};         // IPageItemName: a page item's name
inline constexpr PMIID kIID_IHIERARCHY{11268};            // IHierarchy: parent, children, layer and spread
inline constexpr PMIID kIID_ITRANSFORM{11271};            // ITransform: the inner-to-parent matrix
inline constexpr PMIID kIID_IPAGEITEMDELETION{11274};     // IPageItemDeletion: makes the delete command
inline constexpr PMIID kIID_IITEMLOCKDATA{11289};         // IItemLockData: a page item's lock
inline constexpr PMIID kIID_ITEXTCOLUMNS{598};            // ITextColumns on a text frame's column item
inline constexpr PMIID kIID_IPAGELISTINDEX{19458};        // IPageListIndex on a document: index of a document page
inline constexpr PMIID kIID_ILABELDATA{30467};            // ILabelData on page items: label, keyed labels
inline constexpr PMIID kIID_IREFERENCEDITEM{45825};       // IReferencedItem on page items: the item it refers to
inline constexpr PMIID kIID_ILABELOWNER{45835};           // ILabelOwner: the object whose labels an item shows
inline constexpr PMIID kIID_ILAYOUTUTILS{2098};           // ILayoutUtils on the utils boss
inline constexpr PMIID kIID_IPAGEITEMUTILS{11320};        // IPageItemUtils on the utils boss
inline constexpr PMIID kIID_IPATHUTILS{11321};            // IPathUtils on the utils boss: makes items, path kinds
inline constexpr PMIID kIID_IFRONTDOCUMENTUTILS{118846};  // IFrontDocumentUtils on the utils boss
// Data interfaces of the layout commands.
inline constexpr PMIID kIID_IPOINTLISTDATA{4109};         // IPointListData: points (move-to)
inline constexpr PMIID kIID_ICOMPOUNDCMDDATA{4111};       // ICompoundCmdData: the commands of a compound command
inline constexpr PMIID kIID_ISETMATRIXCMDDATA{11286};     // ISetMatrixCmdData: matrices (set matrix)
inline constexpr PMIID kIID_IRESIZECMDDATA{11287};        // IResizeCmdData: size and reference point (resize)
inline constexpr PMIID kIID_ISETBOUNDSCMDDATA{11293};     // ISetBoundsCmdData: bounds (set bounds)
inline constexpr PMIID kIID_ITRANSFORMCMDDATA{11304};     // ITransformCmdData: matrix and reference point (transform)
// Interfaces of page items' graphic attributes, text wrap, contour and fitting, and of the
// frame-making commands (host/layout; "op N" as above).
inline constexpr PMIID kIID_IGRAPHICATTRIBUTES{28162};    // IGraphicAttributes on page items: attribute ID -> value
inline constexpr PMIID kIID_IGRAPHICATTRVALUE{28177};     // IGraphicAttrValue on an attribute object: its value
inline constexpr PMIID kIID_IGRAPHICATTRCOMPARISON{28189};// IGraphicAttrComparison on an attribute object
inline constexpr PMIID kIID_IGRAPHICATTRLIST{28208};      // IGraphicAttrList on the apply-attributes command
inline constexpr PMIID kIID_IGRAPHICATTRIBUTEUTILS{5849}; // IGraphicAttributeUtils on the utils boss
inline constexpr PMIID kIID_IARROWHEADDATA{5669};         // IArrowHeadData on arrowhead providers: the name
inline constexpr PMIID kIID_ITEXTWRAP{14083};             // ITextWrap on page items: mode, side, offsets
inline constexpr PMIID kIID_ICONTOURWRAP{14095};          // IContourWrap on page items: the contour of a wrap
inline constexpr PMIID kIID_ITEXTWRAPUTILS{14132};        // ITextWrapUtils on the utils boss
inline constexpr PMIID kIID_IFRAMEFITTINGUTILS{11350};    // IFrameFittingUtils on the utils boss
inline constexpr PMIID kIID_INEWPAGEITEMDATA{11276};      // INewPageItemData: what the new-frame command makes
inline constexpr PMIID kIID_INEWFRAMEDOCUMENTDATA{515};   // INewFrameDocumentData: the document of a new frame
inline constexpr PMIID kIID_INEWTEXTFRAMEDATA{597};       // INewTextFrameData: a new text frame's settings
inline constexpr PMIID kIID_ICONVERTSHAPEDATA{25089};     // IConvertShapeData: the shape a frame becomes
// Interfaces of fonts, swatches, stroke styles and languages (host/text; "op N" as above).
inline constexpr PMIID kIID_ILANGUAGE{11532};             // ILanguage: a language's name and quote characters
inline constexpr PMIID kIID_ILANGUAGELIST{11533};         // ILanguageList on session and document workspaces
inline constexpr PMIID kIID_IFONTMGR{15873};              // IFontMgr on the session and documents: faces, families
inline constexpr PMIID kIID_IFONTFAMILY{15875};           // IFontFamily on a font family: names, styles, faces
inline constexpr PMIID kIID_IDOCFONTLIST{15876};          // IDocFontList on workspaces: the font families in use
inline constexpr PMIID kIID_ISTROKESTYLEUTILS{23044};     // IStrokeStyleUtils on the utils boss: a workspace's table
inline constexpr PMIID kIID_ISWATCHUTILS{90376};          // ISwatchUtils on the utils boss: built-in, named, made swatches

// Interfaces of the stand-in.
inline constexpr PMIID kIID_IPMSTREAM{0xF0000101};        // IPMStream (streams are no bosses)
inline constexpr PMIID kIID_ICOMMAND{0xF0000102};         // ICommand on every command boss
inline constexpr PMIID kIID_IOBSERVER{0xF0000103};        // IObserver, the default attach IID
inline constexpr PMIID kIID_IK2SERVICEPROVIDER{0xF0000104};     // IK2ServiceProvider on a service boss
inline constexpr PMIID kIID_ISTARTUPSHUTDOWN{0xF0000105};       // IStartupShutdownService
inline constexpr PMIID kIID_IRESPONDER{0xF0000106};             // IResponder on a responder's boss
inline constexpr PMIID kIID_ISIGNALMGR{0xF0000107};             // ISignalMgr on a signal's boss
inline constexpr PMIID kIID_IERRORSTRINGSERVICE{0xF0000108};    // IErrorStringService
inline constexpr PMIID kIID_ISESSION{0xF0000109};               // ISession on the session boss
inline constexpr PMIID kIID_IAPPLICATION{0xF000010A};           // IApplication on the application boss
inline constexpr PMIID kIID_IDOCUMENTLIST{0xF000010B};          // IDocumentList on the application boss
inline constexpr PMIID kIID_ICOMMANDSEQUENCE{0xF000010D};       // ICommandSequence (no boss)
inline constexpr PMIID kIID_ISWATCHLIST{0xF000010E};            // ISwatchList on session and document workspaces
inline constexpr PMIID kIID_IPAGENAMEDATA{0xF000010F};          // IPageNameData on pages: name, number text
inline constexpr PMIID kIID_INEWPAGEITEMCMDDATA{0xF0000110};    // INewPageItemCmdData on kNewPageItemCmdBoss
inline constexpr PMIID kIID_IFONTFACE{0xF0000120};              // IFontFace on a face of a family (no database)
inline constexpr PMIID kIID_ISWATCHDATA{0xF0000121};            // ISwatchData on swatches: name, kind, tint
inline constexpr PMIID kIID_ISTROKESTYLETABLE{0xF0000122};      // IStrokeStyleTable on session and document workspaces
inline constexpr PMIID kIID_ISTROKESTYLEINFO{0xF0000123};       // IStrokeStyleInfo on a stroke style: name, pattern
inline constexpr PMIID kIID_ITEXTWRAPCMDDATA{0xF0000900};       // ITextWrapCmdData on kTextWrapCmdBoss

// Classes of the stand-in, and the host classes plug-ins name by number.
inline constexpr ClassID kUtilsBoss{0xF0000001};          // holds the utility interfaces, host and add-ins
inline constexpr ClassID kAppBoss{0xF0000002};            // the application: document list, subject
inline constexpr ClassID kSessionBoss{0xF0000003};        // the session: service registry, subject
inline constexpr ClassID kWorkspaceBoss{0xF0000004};      // the session workspace, root of the session database
inline constexpr ClassID kDocBoss{0xF0000005};            // a document, root of its database
inline constexpr ClassID kDocWorkspaceBoss{0xF0000006};   // a document's workspace
inline constexpr ClassID kDocumentSignalBoss{0xF0000007}; // the signal manager of a document signal
inline constexpr ClassID kHostErrorStringBoss{0xF0000008};// the host's own error-string service
inline constexpr ClassID kSaveAsCmdBoss{29451};           // saves a document under a new file
inline constexpr ClassID kCreateColorSwatchCmdBoss{7948}; // makes a colour swatch in a workspace's swatch list
inline constexpr ClassID kAddPageItemAdornmentCmdBoss{11323};    // adds an adornment class to page items
inline constexpr ClassID kRemovePageItemAdornmentCmdBoss{11324}; // removes an adornment class from page items
inline constexpr ClassID kSetDocumentBooleanSettingCmdBoss{573};  // sets kDocumentBooleanSettingIID (no stand-in yet)
inline constexpr ClassID kSwatchBoss{0xF0000009};         // a colour swatch of a workspace (host/text)
inline constexpr ClassID kPageItemBoss{0xF000000A};       // base of every page item (host/layout)
inline constexpr ClassID kSplineItemBoss{0xF000000B};     // a frame (host/layout)
inline constexpr ClassID kTextAttrBaseBoss{0xF000000C};   // base of character attribute classes (host/text)
inline constexpr ClassID kCellAttrBaseBoss{0xF000000D};   // base of table-cell attribute classes (host/text)
inline constexpr ClassID kSpreadBoss{0xF000000E};         // a spread of a document (host/layout)
inline constexpr ClassID kMasterSpreadBoss{0xF000000F};   // a master spread; derives from kSpreadBoss
inline constexpr ClassID kSpreadLayerBoss{0xF0000010};    // a spread's layer: its pages' layer or a document layer's part
inline constexpr ClassID kDocumentLayerBoss{0xF0000011};  // a document layer
inline constexpr ClassID kPageBoss{0xF0000012};           // a page of a spread or master spread
inline constexpr ClassID kGroupItemBoss{0xF0000013};      // a group of page items
inline constexpr ClassID kImageItemBoss{0xF0000014};      // a placed image (the content of a graphic frame)
inline constexpr ClassID kOtherGraphicItemBoss{0xF0000015};  // a placed graphic that is no image
inline constexpr ClassID kMultiColumnItemBoss{0xF0000016};   // the column item a text frame holds
inline constexpr ClassID kDeletePageItemCmdBoss{0xF0000017}; // deletes page items and what is below them
inline constexpr ClassID kNewPageItemCmdBoss{0xF0000018};    // makes a frame, shape or line (path utility)
inline constexpr ClassID kLanguageBoss{0xF0000020};          // a language of a workspace's language list (host/text)
inline constexpr ClassID kFontFamilyBoss{0xF0000021};        // a font family of a workspace's font list
inline constexpr ClassID kFontFaceBoss{0xF0000022};          // a face of a font family (no database)
inline constexpr ClassID kStrokeStyleBoss{0xF0000023};       // base of the stroke style classes (the type classes)
inline constexpr ClassID kSolidStrokeStyleBoss{0xF0000024};  // a solid stroke style
inline constexpr ClassID kDashedStrokeStyleBoss{0xF0000025}; // a dashed stroke style
inline constexpr ClassID kDottedStrokeStyleBoss{0xF0000026}; // a dotted stroke style
inline constexpr ClassID kStripedStrokeStyleBoss{0xF0000027};// a striped stroke style
inline constexpr ClassID kAddFontFamilyCmdBoss{0xF0000028};  // adds a catalogue family to a document (not undoable)
inline constexpr ClassID kMetricsKerningBoss{0xF0000029};    // the kerning method "Metrics" (kKerningMethodService)
inline constexpr ClassID kOpticalKerningBoss{0xF000002A};    // the kerning method "Optical"
// Text commands plug-ins name by number.
inline constexpr ClassID kAddLanguageCmdBoss{11528};      // copies a language into a workspace's language list
// Layout commands plug-ins name by number.
inline constexpr ClassID kCompoundCmdBoss{4119};          // processes its commands in order, as one
inline constexpr ClassID kMoveToCmdBoss{11268};           // moves items' top-left corners to points
inline constexpr ClassID kSetLockCmdBoss{11297};          // locks or unlocks items (not undoable)
inline constexpr ClassID kSetBoundsCmdBoss{11302};        // gives items new bounds (their paths change)
inline constexpr ClassID kSetMatrixCmdBoss{11303};        // gives items a new inner-to-parent matrix
inline constexpr ClassID kResizeItemsCmdBoss{11304};      // gives items a new width and height
inline constexpr ClassID kCenterContentCmdBoss{11308};    // centres contents in their frames
inline constexpr ClassID kTransformItemsCmdBoss{11332};   // applies a matrix to items
inline constexpr ClassID kSetPageItemNameCmdBoss{11390};  // names items
inline constexpr ClassID kApplyGraphicAttrCmdBoss{28237}; // puts graphic attributes on items (not undoable)
inline constexpr ClassID kFitContentPropCmdBoss{11307};   // fits pictures proportionally and centres them
inline constexpr ClassID kNewFrameCmdBoss{612};           // makes a text frame (INewPageItemData)
inline constexpr ClassID kConvertShapeCmdBoss{25110};     // makes frames a rectangle or an oval (not undoable)
inline constexpr ClassID kTextFrameClass{25089};          // the kind of item kNewFrameCmdBoss makes: a text frame
// Graphic attribute IDs (each is also the class of its attribute objects; graphic_attributes.h
// has their values).
inline constexpr ClassID kStrokeColorAttr{28260};         // swatch UID
inline constexpr ClassID kStrokeWeightAttr{28261};        // real, points
inline constexpr ClassID kStrokeTintAttr{28262};          // real, percent (-1 reads as 100)
inline constexpr ClassID kFillColorAttr{28264};           // swatch UID
inline constexpr ClassID kFillTintAttr{28265};            // real, percent
inline constexpr ClassID kEndCapAttr{28267};              // 0, 1, 2
inline constexpr ClassID kStrokeTypeAttr{28270};          // a stroke style reference: class and UID
inline constexpr ClassID kCornerRadiusAttr{28272};        // real, points
inline constexpr ClassID kLineStartAttr{28273};           // arrowhead provider class (0 none)
inline constexpr ClassID kLineEndAttr{28274};             // arrowhead provider class (0 none)
inline constexpr ClassID kGraphicFlagAttr{28280};         // a plain boolean with no effect
inline constexpr ClassID kFittingAttr{28284};             // fitting code 0-3
inline constexpr ClassID kFittingReferencePointAttr{28285};  // reference point 0-8
inline constexpr ClassID kCropLeftAttr{28286};            // real
inline constexpr ClassID kCropTopAttr{28287};             // real
inline constexpr ClassID kCropRightAttr{28288};           // real
inline constexpr ClassID kCropBottomAttr{28289};          // real
inline constexpr ClassID kAutoFitAttr{28291};             // boolean
inline constexpr ClassID kGapColorAttr{28297};            // swatch UID
inline constexpr ClassID kGapTintAttr{28298};             // real, percent
inline constexpr ClassID kStrokeAlignmentAttr{28300};     // 0 centre, 1 inside, 2 outside
inline constexpr ClassID kCornerEffect1Attr{0xF0000900};  // corner effect of corner 1 (0 none, or an effect class)
inline constexpr ClassID kCornerEffect2Attr{0xF0000901};  // corner 2
inline constexpr ClassID kCornerEffect3Attr{0xF0000902};  // corner 3
inline constexpr ClassID kCornerEffect4Attr{0xF0000903};  // corner 4
// Corner effects the corner attributes name.
inline constexpr ClassID kCornerEffectABoss{23061};
inline constexpr ClassID kCornerEffectBBoss{23062};
inline constexpr ClassID kCornerEffectCBoss{23064};
// Arrowheads: providers of kArrowHeadService.
inline constexpr ClassID kSimpleArrowHeadBoss{0xF0000904};   // "Simple"
inline constexpr ClassID kTriangleArrowHeadBoss{0xF0000905}; // "Triangle"
inline constexpr ClassID kCircleArrowHeadBoss{0xF0000906};   // "Circle"
inline constexpr ClassID kBarArrowHeadBoss{0xF0000907};      // "Bar"
inline constexpr ClassID kTextWrapCmdBoss{0xF0000908};       // sets text wrap and contour (ITextWrapUtils)
inline constexpr ClassID kApplyFittingCmdBoss{0xF0000909};   // fits pictures by their frames' options

// Protocols.
inline constexpr PMIID kDocListProtocol{3585};            // the application's document list changed
inline constexpr PMIID kDocDrawingProtocol{580};          // a document's drawing changed: its views redraw
inline constexpr PMIID kDocCommandProtocol{4114};         // before- and after-notifications of commands on a document
inline constexpr PMIID kDocPageItemProtocol{11306};       // a layout command changed page items of the document
// (Page items announce layout commands on kIID_IPAGEITEMADORNMENTLIST, protocol 11301.)

// Changes (ClassIDs broadcast by subjects).
inline constexpr ClassID kDocAddedMessage{0xF0000401};    // a document joined the document list
inline constexpr ClassID kDocRemovedMessage{0xF0000402};  // a document left the document list
inline constexpr ClassID kUndoMessage{0xF0000403};        // an object was restored by undo or roll-back
inline constexpr ClassID kRedoMessage{0xF0000404};        // an object was restored by redo
inline constexpr ClassID kBeforeDoMessage{4101};          // a command on the document is about to be done
inline constexpr ClassID kAfterDoMessage{4102};           // a command on the document was done, or failed and rolled back

// Services and signals.
inline constexpr ServiceID kDocSignalResponderService{3599};       // the responder service of document signals
inline constexpr ServiceID kAfterNewDocSignal{3595};               // a new document was made
inline constexpr ServiceID kAfterOpenDocSignal{3598};              // a document was opened
inline constexpr ServiceID kAfterSaveAsDocSignal{0xF0000301};      // a document was saved under a new file
inline constexpr ServiceID kAfterCloseDocSignal{0xF0000302};       // a document was closed
inline constexpr ServiceID kStartupShutdownService{0xF0000303};    // start-up and shut-down services
inline constexpr ServiceID kErrorStringService{0xF0000304};        // error-string services
inline constexpr ServiceID kKerningMethodService{0x202};           // kerning methods (host/text)
inline constexpr ServiceID kArrowHeadService{28162};              // arrowheads (host/layout)

// Host implementations that plug-in class definitions may name.
inline constexpr ImplementationID kSubjectImpl{0xF0000201};                // ISubject
inline constexpr ImplementationID kStartupShutdownProviderImpl{0xF0000202};// provider of kStartupShutdownService
inline constexpr ImplementationID kErrorStringProviderImpl{0xF0000203};    // provider of kErrorStringService
inline constexpr ImplementationID kBoolDataImpl{0xF0000204};               // IBoolData
inline constexpr ImplementationID kIntDataImpl{0xF0000205};                // IIntData
inline constexpr ImplementationID kUIDDataImpl{0xF0000206};                // IUIDData
inline constexpr ImplementationID kStringDataImpl{0xF0000207};             // IStringData
inline constexpr ImplementationID kUIDListDataImpl{0xF0000208};            // IUIDListData
inline constexpr ImplementationID kPersistUIDDataImpl{0xF0000209};         // IUIDData, persistent
// Host implementations of the host's own classes.
inline constexpr ImplementationID kDocumentImpl{0xF0000210};               // IDocument, persistent
inline constexpr ImplementationID kWorkspaceImpl{0xF0000211};              // IWorkspace
inline constexpr ImplementationID kSessionImpl{0xF0000212};                // ISession
inline constexpr ImplementationID kServiceRegistryImpl{0xF0000213};        // IK2ServiceRegistry
inline constexpr ImplementationID kApplicationImpl{0xF0000214};            // IApplication
inline constexpr ImplementationID kDocumentListImpl{0xF0000215};           // IDocumentList
inline constexpr ImplementationID kSignalMgrImpl{0xF0000216};              // ISignalMgr
inline constexpr ImplementationID kDocumentSignalDataImpl{0xF0000217};     // IDocumentSignalData
inline constexpr ImplementationID kSaveAsCmdImpl{0xF0000218};              // the save-as command
inline constexpr ImplementationID kSaveAsCmdDataImpl{0xF0000219};          // ISaveAsCmdData
inline constexpr ImplementationID kHostErrorStringServiceImpl{0xF000021A}; // the host's IErrorStringService
inline constexpr ImplementationID kClassIDDataImpl{0xF000021B};            // IClassIDData
inline constexpr ImplementationID kDocFileRecordImpl{0xF000021C};          // IDocFileRecord
inline constexpr ImplementationID kSaveAsDocResponderProviderImpl{0xF000021D}; // provider of a saved-as responder
inline constexpr ImplementationID kStatusAndProgressImpl{0xF000021E};      // IStatusAndProgress
// Host implementations of host/layout.
inline constexpr ImplementationID kPersistAdornmentListImpl{0xF0000500};   // IPageItemAdornmentList, persistent
inline constexpr ImplementationID kAddPageItemAdornmentCmdImpl{0xF0000501};
inline constexpr ImplementationID kRemovePageItemAdornmentCmdImpl{0xF0000502};
inline constexpr ImplementationID kPersistSpreadListImpl{0xF0000503};      // ISpreadList, persistent
inline constexpr ImplementationID kPersistMasterSpreadListImpl{0xF0000504};// IMasterSpreadList, persistent
inline constexpr ImplementationID kPersistLayerListImpl{0xF0000505};       // ILayerList, persistent
inline constexpr ImplementationID kPageListImpl{0xF0000506};               // IPageList (from the spreads)
inline constexpr ImplementationID kPageListIndexImpl{0xF0000507};          // IPageListIndex
inline constexpr ImplementationID kPersistDocumentLayerImpl{0xF0000508};   // IDocumentLayer, persistent
inline constexpr ImplementationID kPersistSpreadLayerImpl{0xF0000509};     // ISpreadLayer, persistent
inline constexpr ImplementationID kPersistMasterSpreadImpl{0xF000050A};    // IMasterSpread, persistent
inline constexpr ImplementationID kSpreadPageListImpl{0xF000050B};         // ISpreadPageList (from the hierarchy)
inline constexpr ImplementationID kPersistHierarchyImpl{0xF000050C};       // IHierarchy, persistent
inline constexpr ImplementationID kPersistTransformImpl{0xF000050D};       // ITransform, persistent
inline constexpr ImplementationID kIdentityTransformImpl{0xF000050E};      // ITransform of spreads and layers
inline constexpr ImplementationID kSpreadGeometryImpl{0xF000050F};         // IGeometry of spreads
inline constexpr ImplementationID kPersistPageGeometryImpl{0xF0000510};    // IGeometry of pages, persistent
inline constexpr ImplementationID kPageItemGeometryImpl{0xF0000511};       // IGeometry of page items (from their data)
inline constexpr ImplementationID kPersistGraphicBoundsImpl{0xF0000512};   // IGeometry of other graphics, persistent
inline constexpr ImplementationID kPersistAppliedMasterImpl{0xF0000513};   // IAppliedMaster, persistent
inline constexpr ImplementationID kPersistOverrideListImpl{0xF0000514};    // IMasterOverrideList, persistent
inline constexpr ImplementationID kPersistPageNameImpl{0xF0000515};        // IPageNameData, persistent
inline constexpr ImplementationID kPersistFrameDataImpl{0xF0000516};       // IFrameData, persistent
inline constexpr ImplementationID kPersistPathGeometryImpl{0xF0000517};    // IPathGeometry, persistent
inline constexpr ImplementationID kPersistImageGeometryImpl{0xF0000518};   // IImageGeometry, persistent
inline constexpr ImplementationID kPersistImageAttributesImpl{0xF0000519}; // IImageAttributes, persistent
inline constexpr ImplementationID kPersistItemNameImpl{0xF000051A};        // IPageItemName, persistent
inline constexpr ImplementationID kPersistLabelDataImpl{0xF000051B};       // ILabelData, persistent
inline constexpr ImplementationID kPersistItemLockImpl{0xF000051C};        // IItemLockData, persistent
inline constexpr ImplementationID kPersistReferencedItemImpl{0xF000051D};  // IReferencedItem, persistent
inline constexpr ImplementationID kPersistTextColumnsImpl{0xF000051E};     // ITextColumns, persistent
inline constexpr ImplementationID kLabelOwnerImpl{0xF000051F};             // ILabelOwner of column items: their frame
inline constexpr ImplementationID kPageItemDeletionImpl{0xF0000520};       // IPageItemDeletion
inline constexpr ImplementationID kLayoutUtilsImpl{0xF0000521};            // ILayoutUtils
inline constexpr ImplementationID kPageItemUtilsImpl{0xF0000522};          // IPageItemUtils
inline constexpr ImplementationID kPathUtilsImpl{0xF0000523};              // IPathUtils
inline constexpr ImplementationID kFrontDocumentUtilsImpl{0xF0000524};     // IFrontDocumentUtils
inline constexpr ImplementationID kPointListDataImpl{0xF0000525};          // IPointListData
inline constexpr ImplementationID kCompoundCmdDataImpl{0xF0000526};        // ICompoundCmdData
inline constexpr ImplementationID kSetMatrixCmdDataImpl{0xF0000527};       // ISetMatrixCmdData
inline constexpr ImplementationID kResizeCmdDataImpl{0xF0000528};          // IResizeCmdData
inline constexpr ImplementationID kSetBoundsCmdDataImpl{0xF0000529};       // ISetBoundsCmdData
inline constexpr ImplementationID kTransformCmdDataImpl{0xF000052A};       // ITransformCmdData
inline constexpr ImplementationID kNewPageItemCmdDataImpl{0xF000052B};     // the data of kNewPageItemCmdBoss
inline constexpr ImplementationID kTransformItemsCmdImpl{0xF0000530};
inline constexpr ImplementationID kSetBoundsCmdImpl{0xF0000531};
inline constexpr ImplementationID kResizeItemsCmdImpl{0xF0000532};
inline constexpr ImplementationID kMoveToCmdImpl{0xF0000533};
inline constexpr ImplementationID kSetMatrixCmdImpl{0xF0000534};
inline constexpr ImplementationID kCenterContentCmdImpl{0xF0000535};
inline constexpr ImplementationID kCompoundCmdImpl{0xF0000536};
inline constexpr ImplementationID kSetLockCmdImpl{0xF0000537};
inline constexpr ImplementationID kDeletePageItemCmdImpl{0xF0000538};
inline constexpr ImplementationID kSetPageItemNameCmdImpl{0xF0000539};
inline constexpr ImplementationID kNewPageItemCmdImpl{0xF000053A};
// Host implementations of graphic attributes, text wrap, fitting and the frame-making commands.
inline constexpr ImplementationID kPersistGraphicAttributesImpl{0xF0000900};// IGraphicAttributes, persistent
inline constexpr ImplementationID kGraphicAttrValueImpl{0xF0000901};       // IGraphicAttrValue
inline constexpr ImplementationID kGraphicAttrComparisonImpl{0xF0000902};  // IGraphicAttrComparison
inline constexpr ImplementationID kGraphicAttrListImpl{0xF0000903};        // IGraphicAttrList
inline constexpr ImplementationID kGraphicAttributeUtilsImpl{0xF0000904};  // IGraphicAttributeUtils
inline constexpr ImplementationID kApplyGraphicAttrCmdImpl{0xF0000905};
inline constexpr ImplementationID kArrowHeadProviderImpl{0xF0000906};      // IK2ServiceProvider of arrowheads
inline constexpr ImplementationID kArrowHeadDataImpl{0xF0000907};          // IArrowHeadData
inline constexpr ImplementationID kPersistTextWrapImpl{0xF0000908};        // ITextWrap, persistent
inline constexpr ImplementationID kPersistContourWrapImpl{0xF0000909};     // IContourWrap, persistent
inline constexpr ImplementationID kTextWrapUtilsImpl{0xF000090A};          // ITextWrapUtils
inline constexpr ImplementationID kTextWrapCmdDataImpl{0xF000090B};        // ITextWrapCmdData
inline constexpr ImplementationID kTextWrapCmdImpl{0xF000090C};
inline constexpr ImplementationID kFrameFittingUtilsImpl{0xF000090D};      // IFrameFittingUtils
inline constexpr ImplementationID kFitContentPropCmdImpl{0xF000090E};
inline constexpr ImplementationID kApplyFittingCmdImpl{0xF000090F};
inline constexpr ImplementationID kNewPageItemDataImpl{0xF0000910};        // INewPageItemData
inline constexpr ImplementationID kNewFrameDocumentDataImpl{0xF0000911};   // INewFrameDocumentData
inline constexpr ImplementationID kNewTextFrameDataImpl{0xF0000912};       // INewTextFrameData
inline constexpr ImplementationID kNewFrameCmdImpl{0xF0000913};
inline constexpr ImplementationID kConvertShapeDataImpl{0xF0000914};       // IConvertShapeData
inline constexpr ImplementationID kConvertShapeCmdImpl{0xF0000915};
inline constexpr ImplementationID kPathGeometryDataImpl{0xF0000916};       // IPathGeometry on a command
// Host implementations of host/text.
inline constexpr ImplementationID kColorDataImpl{0xF0000600};              // IColorData
inline constexpr ImplementationID kPersistColorDataImpl{0xF0000601};       // IColorData, persistent
inline constexpr ImplementationID kPersistSwatchListImpl{0xF0000602};      // ISwatchList, persistent
inline constexpr ImplementationID kCreateColorSwatchCmdImpl{0xF0000603};
inline constexpr ImplementationID kColorUtilsImpl{0xF0000604};             // IColorUtils
inline constexpr ImplementationID kSwatchDataImpl{0xF0000610};             // ISwatchData (on the create-swatch command)
inline constexpr ImplementationID kPersistSwatchDataImpl{0xF0000611};      // ISwatchData, persistent
inline constexpr ImplementationID kSwatchUtilsImpl{0xF0000612};            // ISwatchUtils
inline constexpr ImplementationID kFontMgrImpl{0xF0000613};                // IFontMgr of the session and documents
inline constexpr ImplementationID kPersistFontFamilyImpl{0xF0000614};      // IFontFamily, persistent
inline constexpr ImplementationID kFontFaceImpl{0xF0000615};               // IFontFace
inline constexpr ImplementationID kPersistDocFontListImpl{0xF0000616};     // IDocFontList, persistent
inline constexpr ImplementationID kAddFontFamilyCmdImpl{0xF0000617};
inline constexpr ImplementationID kStrokeStyleUtilsImpl{0xF0000618};       // IStrokeStyleUtils
inline constexpr ImplementationID kPersistStrokeStyleTableImpl{0xF0000619};// IStrokeStyleTable, persistent
inline constexpr ImplementationID kPersistStrokeStyleInfoImpl{0xF000061A}; // IStrokeStyleInfo, persistent
inline constexpr ImplementationID kLanguageDataImpl{0xF000061B};           // ILanguage (on the add-language command)
inline constexpr ImplementationID kPersistLanguageImpl{0xF000061C};        // ILanguage, persistent
inline constexpr ImplementationID kPersistLanguageListImpl{0xF000061D};    // ILanguageList, persistent
inline constexpr ImplementationID kAddLanguageCmdImpl{0xF000061E};
inline constexpr ImplementationID kMetricsKerningProviderImpl{0xF000061F}; // provider of kKerningMethodService
inline constexpr ImplementationID kOpticalKerningProviderImpl{0xF0000620}; // provider of kKerningMethodService
// Host implementations of host/files.
inline constexpr ImplementationID kFileURIUtilsImpl{0xF0000400};           // IFileURIUtils

// File types of the host's file type registry (host/files/file_type_registry.h).
inline constexpr FileTypeInfoID kInvalidFileTypeInfoID{0};
inline constexpr FileTypeInfoID kJPEGFileTypeInfoID{0xF0000410};
inline constexpr FileTypeInfoID kPNGFileTypeInfoID{0xF0000411};
inline constexpr FileTypeInfoID kTIFFFileTypeInfoID{0xF0000412};
inline constexpr FileTypeInfoID kGIFFileTypeInfoID{0xF0000413};
inline constexpr FileTypeInfoID kBMPFileTypeInfoID{0xF0000414};
inline constexpr FileTypeInfoID kPSDFileTypeInfoID{0xF0000415};
inline constexpr FileTypeInfoID kPDFFileTypeInfoID{0xF0000416};
inline constexpr FileTypeInfoID kEPSFileTypeInfoID{0xF0000417};
inline constexpr FileTypeInfoID kTextFileTypeInfoID{0xF0000418};

// Error codes of the host (their prefix is the host's plug-in ID, so the host's own
// error-string table answers them).
inline constexpr ErrorCode kCannotOpenFileError{0xF0000001};   // a file could not be opened or read
inline constexpr ErrorCode kCannotWriteFileError{0xF0000002};  // a file could not be written
inline constexpr ErrorCode kDamagedFileError{0xF0000003};      // a document file is damaged or not ours
inline constexpr ErrorCode kNoFileError{0xF0000004};           // a document has no file to save to
